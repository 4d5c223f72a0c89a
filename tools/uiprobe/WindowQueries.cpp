/*
 * Turns command arguments into window handles, lists and reads windows, and sends or posts
 * messages, raising an exception when delivery fails. ControlArg builds on WindowArg, and both
 * enumerations share one callback that appends to the caller's vector. Nothing is kept between
 * calls: a window of another process can vanish at any moment, so a handle that has passed the
 * check may still fail in the next call.
 */
#include "WindowQueries.h"

#include "Command.h"
#include "Json.h"

#include <iterator>
#include <stdexcept>

unsigned long long HandleNumber(HWND window)
{
    return static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window));
}

HWND WindowArg(const Command& command, std::size_t i)
{
    const long long number = command.Number(i);
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(number));
    if (!IsWindow(window))
        throw std::runtime_error("no window " + command.Arg(i));
    return window;
}

HWND ControlArg(const Command& command, std::size_t i)
{
    HWND parent = WindowArg(command, i);
    const int id = static_cast<int>(command.Number(i + 1));
    // GetDlgItem sees direct children alone, so controls nested in a panel or page need the walk
    // below. If ids repeat there, the first match wins.
    if (HWND control = GetDlgItem(parent, id))
        return control;
    for (HWND window : DescendantWindows(parent)) {
        if (GetDlgCtrlID(window) == id)
            return window;
    }
    throw std::runtime_error("no control " + command.Arg(i + 1) + " in window " + command.Arg(i));
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = L"";
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::wstring CaptionText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    // Drops the terminating null: for "OK" the buffer holds 3 characters, 2 are copied and 2
    // remain. A failed read gives an empty string.
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::wstring WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return CaptionText(window);
    // WM_GETTEXT carries the buffer across processes itself.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 2000, &copied))
        return CaptionText(window);
    // The text can change between the two messages. With a reported length of 5 the buffer is 6: a
    // reply of 3 keeps 3, and a reply of 6 or more is held to 5.
    text.resize(copied < text.size() ? copied : text.size() - 1);
    return text;
}

namespace {

BOOL CALLBACK Collect(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> DescendantWindows(HWND window)
{
    std::vector<HWND> windows;
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

DWORD ProcessOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

LRESULT SendChecked(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs)
{
    DWORD_PTR result = 0;
    // A timeout may leave the last error untouched, so clearing it keeps an older code out of the
    // exception text.
    SetLastError(0);
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &result))
        throw std::runtime_error(FailureText("SendMessageTimeout"));
    return static_cast<LRESULT>(result);
}

void PostChecked(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!PostMessageW(window, message, wParam, lParam))
        throw std::runtime_error(FailureText("PostMessage"));
}

// A user can reach a window with the mouse only when it is visible and it
// and every window it sits in are enabled (a modal dialog disables its owner).
const char* MouseUnreachableReason(HWND window)
{
    if (!IsWindowVisible(window))
        return "hidden";
    for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
        if (!IsWindowEnabled(w))
            return "disabled";
        // Tested after the enabled check, so the top-level window is itself examined before the
        // walk stops short of the desktop.
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

std::wstring FromUtf8(const std::string& text)
{
    // MultiByteToWideChar treats a zero length as an error, so empty text must not reach it.
    if (text.empty())
        return std::wstring();
    // This call only measures. The explicit size leaves out a terminating null: the two bytes of
    // "ü" give length 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string FailureText(const char* what)
{
    // Reads the thread's last error, so call it before another API call can overwrite it.
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

void WriteRect(JsonWriter& json, const char* name, const RECT& rect)
{
    json.Key(name).BeginArray().Value(rect.left).Value(rect.top).Value(rect.right).Value(rect.bottom).EndArray();
}
