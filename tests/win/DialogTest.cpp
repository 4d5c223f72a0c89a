/*
 * Runs modal dialogs from start to end and checks their results, focus, owner and cleanup. DoModal
 * blocks, so a test puts its actions into callbacks beforehand: onInit runs during initialization,
 * onShown once the dialog is up. The callbacks note what they see in local variables and end the
 * dialog, mostly by posting a message; the checks follow when DoModal has returned. RunWhileShown
 * wraps this pattern for tests that only need to look at the open dialog.
 */
#include "framework/Dialog.h"

#include "framework/DataExchange.h"
#include "framework/IPAddressCtrl.h"
#include "framework/ListCtrl.h"
#include "framework/WinApp.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <thread>

#include "FrameworkTestSupport.h"

namespace {

// A dialog whose members are exchanged with its controls.
class DataDialog : public ScriptedDialog {
public:
    int choice = 2;
    DWORD address = 0xC0A80001;  // 192.168.0.1
    CListCtrl list;
    CIPAddressCtrl addressControl;

protected:
    // Serves both directions: at the start the members go to the controls, and on OK the values
    // come back. The DDX_Control lines run each time as well and keep an existing binding.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_LIST, list);
        DDX_Control(pDX, IDC_ADDRESS, addressControl);
        DDX_Radio(pDX, IDC_RADIO_A, choice);
        DDX_IPAddress(pDX, IDC_ADDRESS, address);
    }
};

HWND Item(const CWnd& dialog, int id) { return ::GetDlgItem(dialog.m_hWnd, id); }

bool IsChecked(const CWnd& dialog, int id)
{
    return ::SendMessageW(Item(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

TEST(DialogTest, DoModalEndsWithTheCommandOfTheKeyOrButton)
{
    struct Case {
        const char* name;
        int target;  // a control id, 0 for the dialog
        UINT message;
        WPARAM wParam;
        INT_PTR expected;
    };
    // Keys go to the list, not to a button, so the dialog has to turn them into commands itself.
    // The close box and WM_CLOSE must both end as Cancel.
    const Case cases[] = {
        {"Enter with the focus on the list", IDC_LIST, WM_KEYDOWN, VK_RETURN, IDOK},
        {"Esc with the focus on the list", IDC_LIST, WM_KEYDOWN, VK_ESCAPE, IDCANCEL},
        {"close box", 0, WM_SYSCOMMAND, SC_CLOSE, IDCANCEL},
        {"WM_CLOSE", 0, WM_CLOSE, 0, IDCANCEL},
        {"OK button", IDOK, BM_CLICK, 0, IDOK},
        {"Cancel button", IDCANCEL, BM_CLICK, 0, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialog dialog;
        dialog.onShown = [&] {
            // The message is posted, not sent, because a key has to pass through the modal loop to
            // become a command. A sent one would go straight to the list's window procedure.
            const HWND target = c.target ? Item(dialog, c.target) : dialog.m_hWnd;
            ::PostMessageW(target, c.message, c.wParam, 0);
        };
        EXPECT_EQ(dialog.DoModal(), c.expected);
    }
}

TEST(DialogTest, InitExchangesTowardTheControlsAndOkBack)
{
    struct Case {
        const char* name;
        WPARAM key;
        INT_PTR expected;
        int choice;
        DWORD address;
    };
    // Both cases change the controls to the first radio button and 10.0.0.2. After OK the members
    // hold these values; after Cancel they still hold 2 and 192.168.0.1.
    const Case cases[] = {
        {"OK takes the controls' values", VK_RETURN, IDOK, 0, 0x0A000002},
        {"Cancel leaves the members", VK_ESCAPE, IDCANCEL, 2, 0xC0A80001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDialog dialog;
        bool initialChoiceShown = false;
        DWORD initialAddressShown = 0;
        dialog.onShown = [&] {
            // Reads the starting values before the lines below overwrite them. Choice 2 is the
            // third button, IDC_RADIO_C.
            initialChoiceShown = IsChecked(dialog, IDC_RADIO_C) && !IsChecked(dialog, IDC_RADIO_A);
            dialog.addressControl.SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&initialAddressShown));
            ::SendMessageW(Item(dialog, IDC_RADIO_C), BM_SETCHECK, BST_UNCHECKED, 0);
            ::SendMessageW(Item(dialog, IDC_RADIO_A), BM_SETCHECK, BST_CHECKED, 0);
            dialog.addressControl.SendMessage(IPM_SETADDRESS, 0, 0x0A000002);
            ::PostMessageW(dialog.list.m_hWnd, WM_KEYDOWN, c.key, 0);
        };
        EXPECT_EQ(dialog.DoModal(), c.expected);
        EXPECT_TRUE(initialChoiceShown);
        EXPECT_EQ(initialAddressShown, 0xC0A80001u);
        EXPECT_EQ(dialog.choice, c.choice);
        EXPECT_EQ(dialog.address, c.address);
    }
}

TEST(DialogTest, ModalLoopServesMessagesForOtherWindowsOfTheThread)
{
    ScriptedDialog dialog;
    int served = 0;
    int servedWhileVisible = 0;
    // The third message closes the dialog, so DoModal returns only if its loop also dispatches
    // messages for this window. Counting the visible ones shows that the dialog doesn't wait for
    // the queue to empty before it appears.
    HiddenWindow other([&](UINT, WPARAM, LPARAM) {
        ++served;
        if (::IsWindowVisible(dialog.m_hWnd))
            ++servedWhileVisible;
        if (served == 3)
            ::PostMessageW(dialog.m_hWnd, WM_CLOSE, 0, 0);
    });
    ASSERT_NE(other.hWnd, nullptr);
    dialog.onShown = [&] {
        for (int i = 0; i < 3; ++i)
            ::PostMessageW(other.hWnd, WM_APP + 1, i, 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(served, 3);
    EXPECT_EQ(servedWhileVisible, 3);
}

TEST(DialogTest, NestedDialogDisablesItsOwnerWhileShown)
{
    enum class Owner { ExplicitParent, ApplicationMainWindow };
    for (const Owner owner : {Owner::ExplicitParent, Owner::ApplicationMainWindow}) {
        SCOPED_TRACE(owner == Owner::ExplicitParent ? "parent given" : "the application's main window");
        CWinApp app;
        ScriptedDialog outer;
        app.m_pMainWnd = &outer;
        // The starting values are the opposite of the expected ones, so a callback that never ran
        // fails the test.
        BOOL outerEnabledDuringInner = TRUE;
        HWND innerOwner = nullptr;
        INT_PTR innerResult = 0;
        BOOL outerEnabledAfter = FALSE;
        // The inner dialog runs its own loop inside the outer one's callback, so the outer loop
        // stands still until the inner DoModal returns.
        outer.onShown = [&] {
            ScriptedDialog inner(IDD_FRAMEWORK_TEST, owner == Owner::ExplicitParent ? &outer : nullptr);
            inner.onShown = [&] {
                outerEnabledDuringInner = ::IsWindowEnabled(outer.m_hWnd);
                innerOwner = ::GetWindow(inner.m_hWnd, GW_OWNER);
                ::PostMessageW(Item(inner, IDC_LIST), WM_KEYDOWN, VK_ESCAPE, 0);
            };
            innerResult = inner.DoModal();
            // Read before EndDialog, while the outer window still exists.
            outerEnabledAfter = ::IsWindowEnabled(outer.m_hWnd);
            outer.EndDialog(IDOK);
        };
        EXPECT_EQ(outer.DoModal(), IDOK);
        EXPECT_EQ(innerResult, IDCANCEL);
        EXPECT_FALSE(outerEnabledDuringInner);
        EXPECT_NE(innerOwner, nullptr);
        EXPECT_TRUE(outerEnabledAfter);
    }
}

TEST(DialogTest, DialogWithoutParentOrMainWindowHasNoOwner)
{
    ScriptedDialog dialog;
    // Neither null nor a real window, so the null expected below must come from the callback.
    HWND owner = reinterpret_cast<HWND>(1);
    RunWhileShown(dialog, [&] { owner = ::GetWindow(dialog.m_hWnd, GW_OWNER); });
    EXPECT_EQ(owner, nullptr);
}

TEST(DialogTest, EndFromAMessageSentByAnotherThreadEndsTheLoop)
{
    // Sent once the dialog is idle: the loop is then waiting in GetMessage,
    // which serves the sent message and goes on waiting for a posted one.
    ScriptedDialog dialog;
    std::thread sender;
    dialog.onShown = [&] {
        // The thread gets a copy of the handle and doesn't touch the dialog object, which belongs
        // to this thread.
        const HWND window = dialog.m_hWnd;
        sender = std::thread([window] {
            ::Sleep(300);
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // A std::thread destroyed while still joinable ends the program.
    sender.join();
}

TEST(DialogTest, MissingTemplateGivesMinusOne)
{
    ScriptedDialog dialog(4321);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DialogTest, EndDialogDuringInitReturnsWithoutShowing)
{
    ScriptedDialog dialog;
    bool shown = false;
    // The dialog ends before it was ever visible, so DoModal must return this result without
    // showing the window or running onShown.
    dialog.onInit = [&] { dialog.EndDialog(IDCANCEL); };
    dialog.onShown = [&] { shown = true; };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(shown);
}

TEST(DialogTest, WindowAndBoundControlsAreReleasedAndTheObjectCanRunAgain)
{
    DataDialog dialog;
    // The second run shows that the first left nothing behind: the same members must bind to the
    // controls of a new window.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        HWND window = nullptr;
        bool listBound = false;
        EXPECT_EQ(RunWhileShown(dialog,
                                [&] {
                                    window = dialog.m_hWnd;
                                    // Two null handles would compare equal, so the list's handle
                                    // is first checked for not being null.
                                    listBound = dialog.list.m_hWnd && dialog.list.m_hWnd == Item(dialog, IDC_LIST);
                                }),
                  IDOK);
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(listBound);
        EXPECT_FALSE(::IsWindow(window));
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        EXPECT_EQ(dialog.list.m_hWnd, nullptr);
        EXPECT_EQ(dialog.addressControl.m_hWnd, nullptr);
    }
}

TEST(DialogTest, QuitEndsTheModalLoopAndIsLeftForTheOuterLoop)
{
    ScriptedDialog dialog;
    dialog.onShown = [] { ::PostQuitMessage(5); };
    // The quit message isn't an answer to the dialog, so the result is -1 and not the exit code.
    EXPECT_EQ(dialog.DoModal(), -1);
    MSG msg = {};
    // The loop has taken WM_QUIT from the queue and must post it again with its code, 5. Removing
    // it here also keeps it from ending the loops of later tests.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST(DialogTest, InitResultDecidesTheFirstFocus)
{
    struct Case {
        const char* name;
        BOOL initResult;
        int focusedByInit;  // 0: none
        int expected;
    };
    // With TRUE the system gives the focus to the first tab stop, here the list. FALSE tells it to
    // leave the focus where the callback has set it.
    const Case cases[] = {
        {"TRUE: the first tab stop", TRUE, 0, IDC_LIST},
        {"FALSE: where OnInitDialog put it", FALSE, IDC_OTHER, IDC_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialog dialog;
        dialog.initResult = c.initResult;
        dialog.onInit = [&] {
            if (c.focusedByInit)
                ::SetFocus(Item(dialog, c.focusedByInit));
        };
        int focused = 0;
        RunWhileShown(dialog, [&] { focused = ::GetDlgCtrlID(::GetFocus()); });
        EXPECT_EQ(focused, c.expected);
    }
}
