// The program's start when Windows Sockets cannot be started: the program's
// own application and main dialog, linked with a test double of
// AfxSocketInit that fails (framework/AfxSocket.cpp is not part of this
// executable). InitInstance runs on the main thread as in the program; a
// second thread watches the process's dialogs from outside, the way a user
// sees them, and answers each one.
#include "app/win/SondarApp.h"
#include "framework/AfxSocket.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> socketInitCalls{0};

}  // namespace

// The test double: Windows Sockets are never available.
BOOL AfxSocketInit(WSADATA*)
{
    ++socketInitCalls;
    return FALSE;
}

namespace {

// This executable's name without extension: the program's message boxes
// carry the executable's name as caption.
const wchar_t ExecutableName[] = L"startup_failure_test";
const wchar_t SocketsFailedText[] = L"Не удалось инициализировать Windows Sockets.";

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    ::GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK CollectIfOfThisProcess(HWND window, LPARAM list)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindowsOfThisProcess()
{
    std::vector<HWND> windows;
    ::EnumWindows(&CollectIfOfThisProcess, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The windows the system itself gives every thread that uses windows.
bool IsSystemWindow(HWND window)
{
    const std::wstring name = ClassOf(window);
    return name == L"IME" || name == L"MSCTFIME UI";
}

std::vector<std::wstring> StaticTexts(HWND dialog)
{
    std::vector<std::wstring> texts;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0 && !TextOf(child).empty())
            texts.push_back(TextOf(child));
    }
    return texts;
}

// A dialog as it was seen, with the process's other windows at that moment.
struct SeenDialog {
    std::wstring caption;
    std::vector<std::wstring> staticTexts;
    bool hasOkButton = false;
    // "class: caption" of each other top-level window of the process, but
    // the system's own.
    std::vector<std::wstring> otherWindows;
};

// Watches the process's visible dialogs until stopped (or for at most
// 20 s), records each one and answers it: its OK button when it has one,
// otherwise Cancel, so that a dialog the test does not expect cannot keep
// the main thread waiting.
class DialogWatcher {
public:
    DialogWatcher() : m_thread([this] { Watch(); }) {}
    ~DialogWatcher() { Stop(); }
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    // The dialogs seen, once the watching has ended.
    const std::vector<SeenDialog>& Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    void Watch()
    {
        const ULONGLONG deadline = ::GetTickCount64() + 20000;
        std::set<HWND> answered;
        while (!m_stop && ::GetTickCount64() < deadline) {
            for (HWND window : TopLevelWindowsOfThisProcess()) {
                if (answered.count(window) || !::IsWindowVisible(window) || ClassOf(window) != L"#32770")
                    continue;
                answered.insert(window);
                m_seen.push_back(Describe(window));
                if (HWND ok = ::GetDlgItem(window, IDOK))
                    ::PostMessageW(ok, BM_CLICK, 0, 0);
                else
                    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            ::Sleep(20);
        }
    }

    static SeenDialog Describe(HWND dialog)
    {
        SeenDialog seen;
        seen.caption = TextOf(dialog);
        seen.staticTexts = StaticTexts(dialog);
        seen.hasOkButton = ::GetDlgItem(dialog, IDOK) != nullptr;
        for (HWND window : TopLevelWindowsOfThisProcess()) {
            if (window != dialog && !IsSystemWindow(window))
                seen.otherWindows.push_back(ClassOf(window) + L": " + TextOf(window));
        }
        return seen;
    }

    std::atomic<bool> m_stop{false};
    std::vector<SeenDialog> m_seen;
    std::thread m_thread;
};

}  // namespace

TEST(StartupFailureTest, FailedSocketsStartShowsString103AndNoMainWindow)
{
    DialogWatcher watcher;
    const BOOL result = theApp.InitInstance();
    const std::vector<SeenDialog> seen = watcher.Stop();

    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(socketInitCalls, 1);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    ASSERT_EQ(seen.size(), 1u) << "one message box and no main window";
    EXPECT_EQ(seen[0].caption, ExecutableName);
    EXPECT_EQ(seen[0].staticTexts, std::vector<std::wstring>{SocketsFailedText});
    EXPECT_TRUE(seen[0].hasOkButton);
    EXPECT_EQ(seen[0].otherWindows, std::vector<std::wstring>{});
}
