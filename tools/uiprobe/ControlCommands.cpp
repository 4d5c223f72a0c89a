// Commands for the IP address control and for tooltips, whose messages take
// pointers that must point into the control's own process (RemoteBuffer).
#include "Commands.h"
#include "RemoteBuffer.h"
#include "WindowQueries.h"

#include <windows.h>
#include <commctrl.h>

#include <sstream>
#include <stdexcept>

namespace {

std::string Dotted(DWORD address)
{
    return std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
           std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
}

// {"value":N,"text":"a.b.c.d","filled":N}: filled counts the non-blank fields.
void WriteAddress(JsonWriter& json, HWND control)
{
    RemoteBuffer buffer(control, sizeof(DWORD));
    const LRESULT filled = SendChecked(control, IPM_GETADDRESS, 0, buffer.Param());
    const DWORD address = buffer.Get<DWORD>(0);
    json.Member("value", address).Member("text", Dotted(address)).Member("filled", filled);
}

void IpAddress(const Command& command, JsonWriter& json)
{
    WriteAddress(json, ControlArg(command, 0));
}

DWORD ParseAddress(const std::string& text)
{
    std::istringstream in(text);
    int part[4] = {};
    char dot[3] = {};
    if (!(in >> part[0] >> dot[0] >> part[1] >> dot[1] >> part[2] >> dot[2] >> part[3]) || !in.eof() ||
        dot[0] != '.' || dot[1] != '.' || dot[2] != '.')
        throw std::invalid_argument("not an address: " + text);
    for (int p : part) {
        if (p < 0 || p > 255)
            throw std::invalid_argument("not an address: " + text);
    }
    return MAKEIPADDRESS(part[0], part[1], part[2], part[3]);
}

// setipaddress <hwnd> <id> [a.b.c.d]: without an address the fields are cleared.
void SetIpAddress(const Command& command, JsonWriter& json)
{
    HWND control = ControlArg(command, 0);
    if (command.Count() > 2)
        SendChecked(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(ParseAddress(command.Arg(2))));
    else
        SendChecked(control, IPM_CLEARADDRESS, 0, 0);
    WriteAddress(json, control);
}

static_assert(sizeof(TTTOOLINFOW) <= TextOffset, "remote layout");

// One tool of a tooltip: its window and id as registered, and the text it
// shows, resolved by the tooltip itself (string resources and callbacks too).
void WriteTool(JsonWriter& json, HWND tooltip, RemoteBuffer& buffer, int index)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    buffer.Put(0, tool);
    if (!SendChecked(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(index), buffer.Param()))
        throw std::runtime_error("TTM_ENUMTOOLS failed for tool " + std::to_string(index));
    tool = buffer.Get<TTTOOLINFOW>(0);

    tool.lpszText = static_cast<LPWSTR>(buffer.Remote(TextOffset));
    buffer.Put(0, tool);
    buffer.Put(TextOffset, L'\0');
    SendChecked(tooltip, TTM_GETTEXTW, TextChars, buffer.Param());

    json.BeginObject()
        .Member("hwnd", HandleNumber(tool.hwnd))
        .Member("id", static_cast<unsigned long long>(tool.uId))
        .Member("flags", tool.uFlags)
        .Member("text", buffer.GetString(TextOffset, TextChars));
    WriteRect(json, "rect", tool.rect);
    json.EndObject();
}

// tooltips <hwnd>: every tooltip window of the window's process, with its tools.
void Tooltips(const Command& command, JsonWriter& json)
{
    const DWORD pid = ProcessOf(WindowArg(command, 0));
    json.Key("tooltips").BeginArray();
    for (HWND window : TopLevelWindows()) {
        if (ProcessOf(window) != pid || lstrcmpiW(ClassName(window).c_str(), TOOLTIPS_CLASSW) != 0)
            continue;
        json.BeginObject()
            .Member("hwnd", HandleNumber(window))
            .Member("owner", HandleNumber(GetWindow(window, GW_OWNER)))
            .Member("style", static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
        json.Key("tools").BeginArray();
        const int count = static_cast<int>(SendChecked(window, TTM_GETTOOLCOUNT, 0, 0));
        if (count > 0) {
            RemoteBuffer buffer(window, TextBufferBytes);
            for (int i = 0; i < count; ++i)
                WriteTool(json, window, buffer, i);
        }
        json.EndArray().EndObject();
    }
    json.EndArray();
}

}  // namespace

void AddControlCommands(CommandTable& table)
{
    table["ipaddress"] = IpAddress;
    table["setipaddress"] = SetIpAddress;
    table["tooltips"] = Tooltips;
}
