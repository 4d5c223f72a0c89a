// Commands that act as a user would: mouse clicks and keys are posted to the
// window the system would deliver them to, and the program's own controls
// and dialog manager make of them what they make of real input.
#include "Commands.h"
#include "WindowQueries.h"

#include <windows.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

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

constexpr NamedKey NamedKeys[] = {
    {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},     {"SPACE", VK_SPACE},
    {"BACK", VK_BACK},     {"DELETE", VK_DELETE}, {"INSERT", VK_INSERT}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT}, {"HOME", VK_HOME},
    {"END", VK_END},       {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},   {"F1", VK_F1},
    {"F2", VK_F2},         {"F5", VK_F5},         {"F10", VK_F10},
};

// A key by its name above, or its number (decimal or 0x hexadecimal).
UINT KeyByName(const std::string& word)
{
    for (const NamedKey& key : NamedKeys) {
        if (lstrcmpiA(key.name, word.c_str()) == 0)
            return key.vk;
    }
    return static_cast<UINT>(ParseNumber(word));
}

UINT KeyArg(const Command& command, std::size_t i) { return KeyByName(command.Arg(i)); }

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

// One chord of `sendkeys`: modifiers joined to a key with "+", as CTRL+C,
// CTRL+SHIFT+TAB, F5; a key is a name above, a letter or digit, or a number.
std::vector<UINT> ChordKeys(const std::string& chord)
{
    std::vector<UINT> keys;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = chord.find('+', start);
        const std::string word = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        UINT vk = 0;
        if (lstrcmpiA(word.c_str(), "CTRL") == 0)
            vk = VK_CONTROL;
        else if (lstrcmpiA(word.c_str(), "SHIFT") == 0)
            vk = VK_SHIFT;
        else if (lstrcmpiA(word.c_str(), "ALT") == 0)
            vk = VK_MENU;
        else if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0])))
            vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(word[0])));
        else
            vk = KeyByName(word);
        keys.push_back(vk);
        if (plus == std::string::npos)
            return keys;
        start = plus + 1;
    }
}

INPUT KeyInput(UINT vk, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

// sendkeys <hwnd> <chord> [chord ...]: brings the window to the front, then
// types each chord through the system's input queue (SendInput), as a
// keyboard would: the modifiers are seen as held, which posted key messages
// cannot do. The keys go to the focus of the window in front.
void SendKeys(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    SetForegroundWindow(window);
    std::vector<INPUT> inputs;
    for (std::size_t i = 1; i < command.Count(); ++i) {
        const std::vector<UINT> keys = ChordKeys(command.Arg(i));
        for (const UINT vk : keys)
            inputs.push_back(KeyInput(vk, false));
        for (auto vk = keys.rbegin(); vk != keys.rend(); ++vk)
            inputs.push_back(KeyInput(*vk, true));
    }
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        throw std::runtime_error(FailureText("SendInput"));
    json.Member("sent", sent).Member("foreground", HandleNumber(GetForegroundWindow()));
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
    table["sendkeys"] = SendKeys;
    table["typetext"] = TypeText;
    table["settext"] = SetText;
}
