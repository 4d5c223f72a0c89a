// Helpers for the framework tests: a dialog that runs the test's code while
// it is open, and a hidden modeless copy of the test dialog for the tests
// that only need its controls.
#pragma once

#include "framework/Dialog.h"
#include "framework/MessageMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "ControlClasses.h"
#include "FrameworkTestResource.h"

// The test dialogs hold a list view, an IP address control and tooltips.
[[maybe_unused]] inline const bool frameworkTestControlsRegistered =
    RegisterControlClasses(ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_BAR_CLASSES);

// Posted by ScriptedDialog to itself at the end of OnInitDialog, so that it
// arrives once the modal loop runs and the dialog is visible.
inline const UINT DialogShownMessage = ::RegisterWindowMessageW(L"SondarFrameworkTestDialogShown");
// Sent by a ScriptedDialog's watchdog timer: the test did not end the dialog.
inline const UINT DialogTimedOutMessage = ::RegisterWindowMessageW(L"SondarFrameworkTestDialogTimedOut");
// What DoModal returns when the watchdog ended the dialog.
constexpr INT_PTR DialogTimedOut = -2;

class ScriptedDialog : public CDialog {
public:
    explicit ScriptedDialog(UINT id = IDD_FRAMEWORK_TEST, CWnd* parent = nullptr) : CDialog(id, parent) {}

    std::function<void()> onInit;   // in OnInitDialog, after the base's
    std::function<void()> onShown;  // from the modal loop, once the dialog is up
    BOOL initResult = TRUE;         // what OnInitDialog returns

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ::SetTimer(m_hWnd, WatchdogTimer, 10000, &Watchdog);
        if (onInit)
            onInit();
        ::PostMessageW(m_hWnd, DialogShownMessage, 0, 0);
        return initResult;
    }

    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnRegisteredMessage<&DialogShownMessage, &ScriptedDialog::OnShown>(),
            OnRegisteredMessage<&DialogTimedOutMessage, &ScriptedDialog::OnTimedOut>(),
        };
        static const MessageMap map(CDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    static constexpr UINT_PTR WatchdogTimer = 0x5D;

    static void CALLBACK Watchdog(HWND hWnd, UINT, UINT_PTR id, DWORD)
    {
        ::KillTimer(hWnd, id);
        ::SendMessageW(hWnd, DialogTimedOutMessage, 0, 0);
    }

    LRESULT OnShown(WPARAM, LPARAM)
    {
        if (onShown)
            onShown();
        return 0;
    }

    LRESULT OnTimedOut(WPARAM, LPARAM)
    {
        EndDialog(static_cast<int>(DialogTimedOut));
        return 0;
    }
};

// A hidden message-only window that hands the messages from WM_APP up to
// `onMessage`.
class HiddenWindow {
public:
    explicit HiddenWindow(std::function<void(UINT, WPARAM, LPARAM)> onMessage) : m_onMessage(std::move(onMessage))
    {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &HiddenWindow::WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SondarFrameworkTestHiddenWindow";
        ::RegisterClassExW(&windowClass);  // already there after the first time
        hWnd = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, this);
    }
    ~HiddenWindow() { ::DestroyWindow(hWnd); }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    HWND hWnd = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message >= WM_APP && message <= 0xBFFF) {
            auto* self = reinterpret_cast<HiddenWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
            if (self)
                self->m_onMessage(message, wParam, lParam);
            return 0;
        }
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }

    std::function<void(UINT, WPARAM, LPARAM)> m_onMessage;
};

// Runs `body` once the dialog is up, then ends the dialog with IDOK.
// Returns what DoModal returned.
template <class Body>
INT_PTR RunWhileShown(ScriptedDialog& dialog, Body body)
{
    dialog.onShown = [&dialog, body = std::move(body)] {
        body();
        dialog.EndDialog(IDOK);
    };
    return dialog.DoModal();
}

// The test dialog, created hidden and modeless with a plain dialog procedure;
// `dialog` holds its handle without subclassing it.
class TestDialogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const HWND window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FRAMEWORK_TEST),
                                                 nullptr, &PlainDialogProc, 0);
        ASSERT_NE(window, nullptr);
        dialog.m_hWnd = window;
    }
    void TearDown() override
    {
        if (const HWND window = dialog.Detach())
            ::DestroyWindow(window);
    }

    HWND Item(int id) const { return ::GetDlgItem(dialog.m_hWnd, id); }

    CWnd dialog;

private:
    static INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
};
