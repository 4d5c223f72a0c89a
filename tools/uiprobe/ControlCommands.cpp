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

std::string dotted(DWORD address)
{
    return std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
           std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
}

// {"value":N,"text":"a.b.c.d","filled":N}: filled counts the non-blank fields.
void writeAddress(JsonWriter& json, HWND control)
{
    RemoteBuffer buffer(control, sizeof(DWORD));
    const LRESULT filled = sendChecked(control, IPM_GETADDRESS, 0, buffer.param());
    const DWORD address = buffer.get<DWORD>(0);
    json.member("value", address).member("text", dotted(address)).member("filled", filled);
}

void ipAddress(const Command& command, JsonWriter& json)
{
    writeAddress(json, controlArg(command, 0));
}

DWORD parseAddress(const std::string& text)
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
void setIpAddress(const Command& command, JsonWriter& json)
{
    HWND control = controlArg(command, 0);
    if (command.count() > 2)
        sendChecked(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(parseAddress(command.arg(2))));
    else
        sendChecked(control, IPM_CLEARADDRESS, 0, 0);
    writeAddress(json, control);
}

constexpr std::size_t textOffset = 256;
constexpr std::size_t textChars = 4096;
static_assert(sizeof(TTTOOLINFOW) <= textOffset, "remote layout");

// One tool of a tooltip: its window and id as registered, and the text it
// shows, resolved by the tooltip itself (string resources and callbacks too).
void writeTool(JsonWriter& json, HWND tooltip, RemoteBuffer& buffer, int index)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    buffer.put(0, tool);
    if (!sendChecked(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(index), buffer.param()))
        throw std::runtime_error("TTM_ENUMTOOLS failed for tool " + std::to_string(index));
    tool = buffer.get<TTTOOLINFOW>(0);

    tool.lpszText = static_cast<LPWSTR>(buffer.remote(textOffset));
    buffer.put(0, tool);
    buffer.put(textOffset, L'\0');
    sendChecked(tooltip, TTM_GETTEXTW, textChars, buffer.param());

    json.beginObject()
        .member("hwnd", handleNumber(tool.hwnd))
        .member("id", static_cast<unsigned long long>(tool.uId))
        .member("flags", tool.uFlags)
        .member("text", buffer.getString(textOffset, textChars));
    writeRect(json, "rect", tool.rect);
    json.endObject();
}

// tooltips <hwnd>: every tooltip window of the window's process, with its tools.
void tooltips(const Command& command, JsonWriter& json)
{
    const DWORD pid = processOf(windowArg(command, 0));
    json.key("tooltips").beginArray();
    for (HWND window : topLevelWindows()) {
        if (processOf(window) != pid || lstrcmpiW(className(window).c_str(), TOOLTIPS_CLASSW) != 0)
            continue;
        json.beginObject()
            .member("hwnd", handleNumber(window))
            .member("owner", handleNumber(GetWindow(window, GW_OWNER)))
            .member("style", static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
        json.key("tools").beginArray();
        const int count = static_cast<int>(sendChecked(window, TTM_GETTOOLCOUNT, 0, 0));
        if (count > 0) {
            RemoteBuffer buffer(window, textOffset + (textChars + 1) * sizeof(wchar_t));
            for (int i = 0; i < count; ++i)
                writeTool(json, window, buffer, i);
        }
        json.endArray().endObject();
    }
    json.endArray();
}

}  // namespace

void addControlCommands(CommandTable& table)
{
    table["ipaddress"] = ipAddress;
    table["setipaddress"] = setIpAddress;
    table["tooltips"] = tooltips;
}
