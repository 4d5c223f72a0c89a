// Commands that read windows and their plain controls, wait for windows to
// come and go, and send or post raw messages.
#include "Commands.h"
#include "WindowQueries.h"

#include <windows.h>

#include <stdexcept>

namespace {

// Wait and WaitGone look again at this interval, so they can notice a change about this much late.
constexpr DWORD PollMs = 50;

// Hidden windows never match. The class must be equal as a whole, ignoring case, while the title
// need only contain the given text, with case respected: "note" does not match "Notes". A "*"
// accepts any class or title, and so does an empty title, but an empty class is compared like any
// other name.
bool TitleMatches(HWND window, const std::wstring& cls, const std::wstring& title)
{
    if (!IsWindowVisible(window))
        return false;
    if (cls != L"*" && lstrcmpiW(ClassName(window).c_str(), cls.c_str()) != 0)
        return false;
    return title.empty() || title == L"*" || CaptionText(window).find(title) != std::wstring::npos;
}

void WriteWindow(JsonWriter& json, HWND window)
{
    json.BeginObject()
        .Member("hwnd", HandleNumber(window))
        .Member("class", ClassName(window))
        .Member("title", CaptionText(window))
        .Member("pid", ProcessOf(window))
        .Member("owner", HandleNumber(GetWindow(window, GW_OWNER)))
        .Member("visible", IsWindowVisible(window) != FALSE)
        .Member("enabled", IsWindowEnabled(window) != FALSE)
        .EndObject();
}

void Windows(const Command&, JsonWriter& json)
{
    json.Key("windows").BeginArray();
    for (HWND window : TopLevelWindows())
        WriteWindow(json, window);
    json.EndArray();
}

// wait <timeout_ms> <class|*> <title substring|*>
void Wait(const Command& command, JsonWriter& json)
{
    // The 64-bit tick count does not wrap after 49.7 days as the 32-bit one does, so a plain
    // comparison with the deadline is enough.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(command.Number(0));
    const std::wstring cls = FromUtf8(command.Arg(1));
    const std::wstring title = FromUtf8(command.Rest(2));
    for (;;) {
        for (HWND window : TopLevelWindows()) {
            // The first match ends the search, so with several matching windows the order of
            // TopLevelWindows decides which one is reported.
            if (TitleMatches(window, cls, title)) {
                json.Member("hwnd", HandleNumber(window)).Member("title", CaptionText(window));
                return;
            }
        }
        // The deadline is tested only after a full look at the windows, so a timeout of 0 still
        // checks once.
        if (GetTickCount64() >= deadline)
            throw std::runtime_error("timeout waiting for a window");
        Sleep(PollMs);
    }
}

// waitgone <timeout_ms> <hwnd>
void WaitGone(const Command& command, JsonWriter&)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(command.Number(0));
    // The number is used as a handle directly, and IsWindow alone judges it. A window that is
    // already gone is therefore a success at once, with no waiting.
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(command.Number(1)));
    while (IsWindow(window)) {
        if (GetTickCount64() >= deadline)
            throw std::runtime_error("timeout: window still exists");
        Sleep(PollMs);
    }
}

void Caption(const Command& command, JsonWriter& json)
{
    json.Member("text", CaptionText(WindowArg(command, 0)));
}

void Children(const Command& command, JsonWriter& json)
{
    json.Key("children").BeginArray();
    // The list is flat, and the parent handle lets a reader rebuild the nesting. GA_PARENT gives
    // the real parent, whereas GetParent can return the owner of a popup window.
    for (HWND child : DescendantWindows(WindowArg(command, 0))) {
        json.BeginObject()
            .Member("hwnd", HandleNumber(child))
            .Member("parent", HandleNumber(GetAncestor(child, GA_PARENT)))
            .Member("id", GetDlgCtrlID(child))
            .Member("class", ClassName(child))
            .Member("text", WindowText(child))
            .Member("visible", IsWindowVisible(child) != FALSE)
            .Member("enabled", IsWindowEnabled(child) != FALSE)
            .Member("style", static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)))
            .EndObject();
    }
    json.EndArray();
}

// The rectangle is in screen coordinates and includes the frame, in the same form that move takes.
void Rect(const Command& command, JsonWriter& json)
{
    RECT r{};
    GetWindowRect(WindowArg(command, 0), &r);
    WriteRect(json, "rect", r);
}

// Client coordinates start at the window's own corner, so left and top are 0, and right and bottom
// are the width and height.
void ClientRect(const Command& command, JsonWriter& json)
{
    RECT r{};
    GetClientRect(WindowArg(command, 0), &r);
    WriteRect(json, "rect", r);
}

// move <hwnd> l t r b
void Move(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    const int left = static_cast<int>(command.Number(1));
    const int top = static_cast<int>(command.Number(2));
    const int right = static_cast<int>(command.Number(3));
    const int bottom = static_cast<int>(command.Number(4));
    // The arguments are edges but SetWindowPos wants a size: 100 50 500 350 gives a window of 400
    // by 300 at (100, 50). SWP_NOZORDER makes the null second argument ignored; without it the
    // window would go to the top of the Z order.
    if (!SetWindowPos(window, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE))
        throw std::runtime_error(FailureText("SetWindowPos"));
    RECT r{};
    // A window may adjust the requested position or size, for instance to its minimum, so the
    // actual rectangle is read back.
    GetWindowRect(window, &r);
    WriteRect(json, "rect", r);
}

void WritePoint(JsonWriter& json, const char* name, POINT p)
{
    json.Key(name).BeginArray().Value(p.x).Value(p.y).EndArray();
}

// The window's answer to WM_GETMINMAXINFO, asked with the system's defaults
// filled in as the system itself does before sending it.
void MinMax(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    MINMAXINFO info{};
    info.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    // The position is negative because the frame of a maximized window hangs over the edges of the
    // screen.
    info.ptMaxPosition = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // The system itself carries this message's structure to the other process and back, so the
    // address of a local variable will do and no remote buffer is needed. Fields the window leaves
    // alone come back with the defaults from above.
    SendChecked(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    WritePoint(json, "minTrack", info.ptMinTrackSize);
    WritePoint(json, "maxTrack", info.ptMaxTrackSize);
    WritePoint(json, "maxSize", info.ptMaxSize);
    WritePoint(json, "maxPosition", info.ptMaxPosition);
}

void Enabled(const Command& command, JsonWriter& json)
{
    json.Member("enabled", IsWindowEnabled(ControlArg(command, 0)) != FALSE);
}

// Writes the button's state as a number, not a bool, because there are three: 0 is unchecked, 1
// checked and 2 indeterminate.
void Checked(const Command& command, JsonWriter& json)
{
    json.Member("checked", SendChecked(ControlArg(command, 0), BM_GETCHECK, 0, 0));
}

void Text(const Command& command, JsonWriter& json)
{
    json.Member("text", WindowText(ControlArg(command, 0)));
}

// control <hwnd> <id>: the control's handle and state, for sendmsg and the like.
void Control(const Command& command, JsonWriter& json)
{
    HWND window = ControlArg(command, 0);
    RECT r{};
    GetWindowRect(window, &r);
    json.Member("hwnd", HandleNumber(window))
        .Member("class", ClassName(window))
        .Member("text", WindowText(window))
        .Member("visible", IsWindowVisible(window) != FALSE)
        .Member("enabled", IsWindowEnabled(window) != FALSE)
        .Member("style", static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
    WriteRect(json, "rect", r);
}

// The keyboard focus and active window of the thread that owns the window.
void Focus(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        throw std::runtime_error(FailureText("GetGUIThreadInfo"));
    // The thread may have no focus window. The id is then 0 and the class empty, and neither is
    // asked of a null handle.
    json.Member("hwnd", HandleNumber(info.hwndFocus))
        .Member("id", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0)
        .Member("class", info.hwndFocus ? ClassName(info.hwndFocus) : std::wstring())
        .Member("active", HandleNumber(info.hwndActive));
}

// icon <hwnd> <id>: whether the button (or static) shows an icon.
void Icon(const Command& command, JsonWriter& json)
{
    HWND window = ControlArg(command, 0);
    // Statics and buttons answer different messages for the same question. Any class other than
    // Static is asked as a button, so a control of another kind gives no meaningful answer.
    const bool isStatic = lstrcmpiW(ClassName(window).c_str(), L"Static") == 0;
    const LRESULT image = SendChecked(window, isStatic ? STM_GETIMAGE : BM_GETIMAGE, IMAGE_ICON, 0);
    json.Member("hasIcon", image != 0);
}

// The close box: what the window does is up to it, as for a user, who
// cannot reach the close box of a hidden or disabled window either.
void Close(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    // An unreachable window is an ordinary result with posted false and a reason, not an error.
    if (const char* reason = MouseUnreachableReason(window)) {
        json.Member("posted", false).Member("reason", reason);
        return;
    }
    // The message is queued rather than sent, so a prompt that the window opens on closing does
    // not hold up this command. A posted value of true therefore does not mean that the window has
    // closed; waitgone can wait for that.
    PostChecked(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    json.Member("posted", true);
}

// sendmsg <hwnd> <msg> <wparam> <lparam> [timeout_ms]: numbers only, nothing
// is marshalled.
void SendMessageCommand(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    const auto message = static_cast<UINT>(command.Number(1));
    const auto wParam = static_cast<WPARAM>(command.Number(2));
    const auto lParam = static_cast<LPARAM>(command.Number(3));
    // The window is argument 0, so the optional timeout is the fifth argument, at index 4. Without
    // it the limit is 5000 ms.
    const auto timeoutMs = static_cast<UINT>(command.Count() > 4 ? command.Number(4) : 5000);
    json.Member("result", static_cast<long long>(SendChecked(window, message, wParam, lParam, timeoutMs)));
}

// Tells whether the window or one of its descendants still has an area to be painted. With a null
// rectangle and FALSE, GetUpdateRect only asks: it neither validates the area nor erases the
// background, so polling does not disturb the painting.
bool WaitsForPaint(HWND window)
{
    if (GetUpdateRect(window, nullptr, FALSE))
        return true;
    for (HWND child : DescendantWindows(window)) {
        if (GetUpdateRect(child, nullptr, FALSE))
            return true;
    }
    return false;
}

// repaint <hwnd> [timeout_ms]: invalidates the window and its descendants
// and waits until the owner has painted them again; "ms": how long it took.
void Repaint(const Command& command, JsonWriter& json)
{
    HWND window = WindowArg(command, 0);
    const ULONGLONG timeoutMs = static_cast<ULONGLONG>(command.Count() > 1 ? command.Number(1) : 5000);
    const ULONGLONG start = GetTickCount64();
    // This only marks the areas as invalid. With no RDW_UPDATENOW, the owner paints when its own
    // message loop gets to it, so the measured time includes that delay.
    if (!RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN))
        throw std::runtime_error(FailureText("RedrawWindow"));
    while (WaitsForPaint(window)) {
        if (GetTickCount64() - start >= timeoutMs)
            throw std::runtime_error("timeout: the window was not painted");
        // The pause is shorter than PollMs because the elapsed time is the result here, and a
        // longer pause would make it coarser.
        Sleep(5);
    }
    json.Member("ms", static_cast<long long>(GetTickCount64() - start));
}

// postmsg <hwnd> <msg> <wparam> <lparam>
void PostMessageCommand(const Command& command, JsonWriter&)
{
    HWND window = WindowArg(command, 0);
    const auto message = static_cast<UINT>(command.Number(1));
    const auto wParam = static_cast<WPARAM>(command.Number(2));
    const auto lParam = static_cast<LPARAM>(command.Number(3));
    // Nothing is written to the output: a posted message has no result to report.
    PostChecked(window, message, wParam, lParam);
}

void SleepCommand(const Command& command, JsonWriter&)
{
    Sleep(static_cast<DWORD>(command.Number(0)));
}

// clipboard: the clipboard's Unicode text; null when it holds none. The
// program under test may hold the clipboard open a moment: tried for 1 s.
void ReadClipboard(const Command&, JsonWriter& json)
{
    // The 100th failure throws without another pause, so there are at most 99 pauses of 10 ms.
    for (int tries = 1; !OpenClipboard(nullptr); ++tries) {
        if (tries == 100)
            throw std::runtime_error(FailureText("OpenClipboard"));
        Sleep(10);
    }
    // The handle stays the property of the clipboard, so it is locked and unlocked but not freed.
    // The text is copied before CloseClipboard, after which the data may no longer be used.
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (text) {
        json.Member("text", std::wstring(text));
        GlobalUnlock(data);
    } else {
        // A failed lock ends up here too and gives null just like a missing text, while an empty
        // text is written as "".
        json.Key("text").Null();
    }
    // Until this call no other program can open the clipboard, so both branches lead here.
    CloseClipboard();
}

}  // namespace

// Command names and function names differ in places, such as sendmsg and SendMessageCommand; the
// name given here is the one a command is looked up by.
void AddWindowCommands(CommandTable& table)
{
    table["windows"] = Windows;
    table["wait"] = Wait;
    table["waitgone"] = WaitGone;
    table["caption"] = Caption;
    table["children"] = Children;
    table["rect"] = Rect;
    table["clientrect"] = ClientRect;
    table["move"] = Move;
    table["minmax"] = MinMax;
    table["enabled"] = Enabled;
    table["checked"] = Checked;
    table["text"] = Text;
    table["control"] = Control;
    table["focus"] = Focus;
    table["icon"] = Icon;
    table["close"] = Close;
    table["sendmsg"] = SendMessageCommand;
    table["repaint"] = Repaint;
    table["postmsg"] = PostMessageCommand;
    table["sleep"] = SleepCommand;
    table["clipboard"] = ReadClipboard;
}
