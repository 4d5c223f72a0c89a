// Commands that act as a user would: mouse clicks and keys are posted to the
// window the system would deliver them to, and the program's own controls
// and dialog manager make of them what they make of real input.
#include "Commands.h"
#include "WindowQueries.h"

#include <windows.h>

#include <stdexcept>

namespace {

// The deepest visible, enabled child of window under point (client
// coordinates of window, changed to those of the window returned).
HWND WindowAtPoint(HWND window, POINT& point)
{
    for (;;) {
        HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!child || child == window)
            return window;
        MapWindowPoints(window, child, &point, 1);
        window = child;
    }
}

// Posts a left click at point of window's client area, or tells why a user
// could not click there.
void PostClick(JsonWriter& json, HWND window, POINT point)
{
    if (const char* reason = MouseUnreachableReason(window)) {
        json.Member("posted", false).Member("reason", reason);
        return;
    }
    HWND target = WindowAtPoint(window, point);
    const LPARAM where = MAKELPARAM(point.x, point.y);
    PostChecked(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostChecked(target, WM_LBUTTONUP, 0, where);
    json.Member("posted", true).Member("target", HandleNumber(target));
    json.Key("point").BeginArray().Value(point.x).Value(point.y).EndArray();
}

// click <hwnd> <id>: at the centre of the control.
void Click(const Command& command, JsonWriter& json)
{
    HWND control = ControlArg(command, 0);
    RECT client{};
    GetClientRect(control, &client);
    PostClick(json, control, POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
}

// clickat <hwnd> <x> <y>: at a point of the window's client area.
void ClickAt(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    PostClick(json, window, POINT{static_cast<LONG>(command.Number(1)), static_cast<LONG>(command.Number(2))});
}

void BmClick(const Command& command, JsonWriter&)
{
    PostChecked(ControlArg(command, 0), BM_CLICK, 0, 0);
}

struct NamedKey {
    const char* name;
    UINT vk;
};

constexpr NamedKey namedKeys[] = {
    {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},     {"SPACE", VK_SPACE},
    {"BACK", VK_BACK},     {"DELETE", VK_DELETE}, {"INSERT", VK_INSERT}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT}, {"HOME", VK_HOME},
    {"END", VK_END},       {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},   {"F1", VK_F1},
    {"F2", VK_F2},         {"F5", VK_F5},         {"F10", VK_F10},
};

UINT KeyArg(const Command& command, std::size_t i)
{
    for (const NamedKey& key : namedKeys) {
        if (lstrcmpiA(key.name, command.Arg(i).c_str()) == 0)
            return key.vk;
    }
    return static_cast<UINT>(command.Number(i));
}

bool IsExtendedKey(UINT vk)
{
    switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
        return true;
    default:
        return false;
    }
}

// The window keyboard input of window's thread goes to: its focus, if any.
HWND KeyboardTarget(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return window;
}

// key <hwnd> <VK>: down and up, with the key-data bits Windows would set.
void Key(const Command& command, JsonWriter& json)
{
    HWND target = KeyboardTarget(WindowArg(command, 0));
    const UINT vk = KeyArg(command, 1);
    LPARAM data = 1 | (static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16);
    if (IsExtendedKey(vk))
        data |= LPARAM{1} << 24;
    PostChecked(target, WM_KEYDOWN, vk, data);
    PostChecked(target, WM_KEYUP, vk, data | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    json.Member("target", HandleNumber(target)).Member("vk", vk);
}

// typetext <hwnd> <id> <text>: one WM_CHAR per UTF-16 unit, to the control or
// to whichever of its children has the keyboard focus.
void TypeText(const Command& command, JsonWriter& json)
{
    HWND control = ControlArg(command, 0);
    HWND target = control;
    HWND focused = KeyboardTarget(control);
    if (focused != control && IsChild(control, focused))
        target = focused;
    const std::wstring text = FromUtf8(command.Rest(2));
    for (const wchar_t c : text)
        PostChecked(target, WM_CHAR, static_cast<WPARAM>(c), 1);
    json.Member("target", HandleNumber(target)).Member("count", text.size());
}

// settext <hwnd> <id> <text>: WM_SETTEXT, whose string the system carries across.
void SetText(const Command& command, JsonWriter&)
{
    const std::wstring text = FromUtf8(command.Rest(2));
    if (!SendChecked(ControlArg(command, 0), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())))
        throw std::runtime_error("the control refused the text");
}

}  // namespace

void AddInputCommands(CommandTable& table)
{
    table["click"] = Click;
    table["clickat"] = ClickAt;
    table["bmclick"] = BmClick;
    table["key"] = Key;
    table["typetext"] = TypeText;
    table["settext"] = SetText;
}
