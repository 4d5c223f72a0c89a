// Commands that read windows and their plain controls, wait for windows to
// come and go, and send or post raw messages.
#include "Commands.h"
#include "WindowQueries.h"

#include <windows.h>

#include <stdexcept>

namespace {

constexpr DWORD pollMs = 50;

bool titleMatches(HWND window, const std::wstring& cls, const std::wstring& title)
{
    if (!IsWindowVisible(window))
        return false;
    if (cls != L"*" && lstrcmpiW(className(window).c_str(), cls.c_str()) != 0)
        return false;
    return title.empty() || title == L"*" || captionText(window).find(title) != std::wstring::npos;
}

void writeWindow(JsonWriter& json, HWND window)
{
    json.beginObject()
        .member("hwnd", handleNumber(window))
        .member("class", className(window))
        .member("title", captionText(window))
        .member("pid", processOf(window))
        .member("owner", handleNumber(GetWindow(window, GW_OWNER)))
        .member("visible", IsWindowVisible(window) != FALSE)
        .member("enabled", IsWindowEnabled(window) != FALSE)
        .endObject();
}

void windows(const Command&, JsonWriter& json)
{
    json.key("windows").beginArray();
    for (HWND window : topLevelWindows())
        writeWindow(json, window);
    json.endArray();
}

// wait <timeout_ms> <class|*> <title substring|*>
void wait(const Command& command, JsonWriter& json)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(command.number(0));
    const std::wstring cls = fromUtf8(command.arg(1));
    const std::wstring title = fromUtf8(command.rest(2));
    for (;;) {
        for (HWND window : topLevelWindows()) {
            if (titleMatches(window, cls, title)) {
                json.member("hwnd", handleNumber(window)).member("title", captionText(window));
                return;
            }
        }
        if (GetTickCount64() >= deadline)
            throw std::runtime_error("timeout waiting for a window");
        Sleep(pollMs);
    }
}

// waitgone <timeout_ms> <hwnd>
void waitGone(const Command& command, JsonWriter&)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(command.number(0));
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(command.number(1)));
    while (IsWindow(window)) {
        if (GetTickCount64() >= deadline)
            throw std::runtime_error("timeout: window still exists");
        Sleep(pollMs);
    }
}

void caption(const Command& command, JsonWriter& json)
{
    json.member("text", captionText(windowArg(command, 0)));
}

void children(const Command& command, JsonWriter& json)
{
    json.key("children").beginArray();
    for (HWND child : descendantWindows(windowArg(command, 0))) {
        json.beginObject()
            .member("hwnd", handleNumber(child))
            .member("parent", handleNumber(GetAncestor(child, GA_PARENT)))
            .member("id", GetDlgCtrlID(child))
            .member("class", className(child))
            .member("text", windowText(child))
            .member("visible", IsWindowVisible(child) != FALSE)
            .member("enabled", IsWindowEnabled(child) != FALSE)
            .member("style", static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)))
            .endObject();
    }
    json.endArray();
}

void rect(const Command& command, JsonWriter& json)
{
    RECT r{};
    GetWindowRect(windowArg(command, 0), &r);
    writeRect(json, "rect", r);
}

void clientRect(const Command& command, JsonWriter& json)
{
    RECT r{};
    GetClientRect(windowArg(command, 0), &r);
    writeRect(json, "rect", r);
}

// move <hwnd> l t r b
void move(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    const int left = static_cast<int>(command.number(1));
    const int top = static_cast<int>(command.number(2));
    const int right = static_cast<int>(command.number(3));
    const int bottom = static_cast<int>(command.number(4));
    if (!SetWindowPos(window, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE))
        throw std::runtime_error(failureText("SetWindowPos"));
    RECT r{};
    GetWindowRect(window, &r);
    writeRect(json, "rect", r);
}

void writePoint(JsonWriter& json, const char* name, POINT p)
{
    json.key(name).beginArray().value(p.x).value(p.y).endArray();
}

// The window's answer to WM_GETMINMAXINFO, asked with the system's defaults
// filled in as the system itself does before sending it.
void minMax(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    MINMAXINFO info{};
    info.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    info.ptMaxPosition = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    sendChecked(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    writePoint(json, "minTrack", info.ptMinTrackSize);
    writePoint(json, "maxTrack", info.ptMaxTrackSize);
    writePoint(json, "maxSize", info.ptMaxSize);
    writePoint(json, "maxPosition", info.ptMaxPosition);
}

void enabled(const Command& command, JsonWriter& json)
{
    json.member("enabled", IsWindowEnabled(controlArg(command, 0)) != FALSE);
}

void checked(const Command& command, JsonWriter& json)
{
    json.member("checked", sendChecked(controlArg(command, 0), BM_GETCHECK, 0, 0));
}

void text(const Command& command, JsonWriter& json)
{
    json.member("text", windowText(controlArg(command, 0)));
}

// control <hwnd> <id>: the control's handle and state, for sendmsg and the like.
void control(const Command& command, JsonWriter& json)
{
    HWND window = controlArg(command, 0);
    RECT r{};
    GetWindowRect(window, &r);
    json.member("hwnd", handleNumber(window))
        .member("class", className(window))
        .member("text", windowText(window))
        .member("visible", IsWindowVisible(window) != FALSE)
        .member("enabled", IsWindowEnabled(window) != FALSE)
        .member("style", static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
    writeRect(json, "rect", r);
}

// The keyboard focus and active window of the thread that owns the window.
void focus(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        throw std::runtime_error(failureText("GetGUIThreadInfo"));
    json.member("hwnd", handleNumber(info.hwndFocus))
        .member("id", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0)
        .member("class", info.hwndFocus ? className(info.hwndFocus) : std::wstring())
        .member("active", handleNumber(info.hwndActive));
}

// icon <hwnd> <id>: whether the button (or static) shows an icon.
void icon(const Command& command, JsonWriter& json)
{
    HWND window = controlArg(command, 0);
    const bool isStatic = lstrcmpiW(className(window).c_str(), L"Static") == 0;
    const LRESULT image = sendChecked(window, isStatic ? STM_GETIMAGE : BM_GETIMAGE, IMAGE_ICON, 0);
    json.member("hasIcon", image != 0);
}

// The close box: what the window does is up to it, as for a user, who
// cannot reach the close box of a hidden or disabled window either.
void close(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    if (const char* reason = mouseUnreachableReason(window)) {
        json.member("posted", false).member("reason", reason);
        return;
    }
    postChecked(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    json.member("posted", true);
}

// sendmsg <hwnd> <msg> <wparam> <lparam> [timeout_ms]: numbers only, nothing
// is marshalled.
void sendMessage(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    const auto message = static_cast<UINT>(command.number(1));
    const auto wParam = static_cast<WPARAM>(command.number(2));
    const auto lParam = static_cast<LPARAM>(command.number(3));
    const auto timeoutMs = static_cast<UINT>(command.count() > 4 ? command.number(4) : 5000);
    json.member("result", static_cast<long long>(sendChecked(window, message, wParam, lParam, timeoutMs)));
}

bool waitsForPaint(HWND window)
{
    if (GetUpdateRect(window, nullptr, FALSE))
        return true;
    for (HWND child : descendantWindows(window)) {
        if (GetUpdateRect(child, nullptr, FALSE))
            return true;
    }
    return false;
}

// repaint <hwnd> [timeout_ms]: invalidates the window and its descendants
// and waits until the owner has painted them again; "ms": how long it took.
void repaint(const Command& command, JsonWriter& json)
{
    HWND window = windowArg(command, 0);
    const ULONGLONG timeoutMs = static_cast<ULONGLONG>(command.count() > 1 ? command.number(1) : 5000);
    const ULONGLONG start = GetTickCount64();
    if (!RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN))
        throw std::runtime_error(failureText("RedrawWindow"));
    while (waitsForPaint(window)) {
        if (GetTickCount64() - start >= timeoutMs)
            throw std::runtime_error("timeout: the window was not painted");
        Sleep(5);
    }
    json.member("ms", static_cast<long long>(GetTickCount64() - start));
}

// postmsg <hwnd> <msg> <wparam> <lparam>
void postMessage(const Command& command, JsonWriter&)
{
    HWND window = windowArg(command, 0);
    const auto message = static_cast<UINT>(command.number(1));
    const auto wParam = static_cast<WPARAM>(command.number(2));
    const auto lParam = static_cast<LPARAM>(command.number(3));
    postChecked(window, message, wParam, lParam);
}

void sleep(const Command& command, JsonWriter&)
{
    Sleep(static_cast<DWORD>(command.number(0)));
}

// clipboard: the clipboard's Unicode text; null when it holds none. The
// program under test may hold the clipboard open a moment: tried for 1 s.
void ReadClipboard(const Command&, JsonWriter& json)
{
    for (int tries = 1; !OpenClipboard(nullptr); ++tries) {
        if (tries == 100)
            throw std::runtime_error(failureText("OpenClipboard"));
        Sleep(10);
    }
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (text) {
        json.member("text", std::wstring(text));
        GlobalUnlock(data);
    } else {
        json.key("text").null();
    }
    CloseClipboard();
}

}  // namespace

void addWindowCommands(CommandTable& table)
{
    table["windows"] = windows;
    table["wait"] = wait;
    table["waitgone"] = waitGone;
    table["caption"] = caption;
    table["children"] = children;
    table["rect"] = rect;
    table["clientrect"] = clientRect;
    table["move"] = move;
    table["minmax"] = minMax;
    table["enabled"] = enabled;
    table["checked"] = checked;
    table["text"] = text;
    table["control"] = control;
    table["focus"] = focus;
    table["icon"] = icon;
    table["close"] = close;
    table["sendmsg"] = sendMessage;
    table["repaint"] = repaint;
    table["postmsg"] = postMessage;
    table["sleep"] = sleep;
    table["clipboard"] = ReadClipboard;
}
