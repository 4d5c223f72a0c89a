/*
 * Checks message maps at two levels: plain command targets driven by direct calls to
 * DispatchThroughMap, and live dialogs that get sent messages and control notifications while
 * RunWhileShown has them on screen. Each class returns a static map that links its own entries to
 * its base class's map, so a lookup starts in the most derived table and falls back along the
 * chain. Handlers leave a trace in a string, a vector or a counter, and the tests compare that
 * trace and the returned result with what the bound entry should produce. The last test adds an
 * application object, which receives a command that the dialog's tables leave unbound.
 */
#include "framework/MessageMap.h"

#include "framework/CmdTarget.h"
#include "framework/DataExchange.h"
#include "framework/ListCtrl.h"
#include "framework/PaintDC.h"
#include "framework/WinApp.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameworkTestSupport.h"

namespace {

// The number is known only at run time, so it cannot be a template argument itself. The map
// entries take the address of this variable instead and compare against its value when a message
// arrives.
const UINT RegisteredMessage = ::RegisterWindowMessageW(L"SondarFrameworkTestRegistered");
// What a failed registration leaves behind.
const UINT UnregisteredMessage = 0;

// Two classes whose tables chain: the derived table first, then the base's.
class BaseTarget : public CCmdTarget {
public:
    // Written by whichever handler ran last and shared by both classes. An empty string means that
    // no handler ran, provided the caller cleared it first.
    std::string last;

    void OnBaseCommand() { last = "base command"; }
    void OnSharedCommand() { last = "base shared"; }

protected:
    // The map is handed out by address and has to outlive the call, hence the function-local
    // statics, built on the first call.
    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnCommand<10, &BaseTarget::OnBaseCommand>(),
            OnCommand<11, &BaseTarget::OnSharedCommand>(),
        };
        // The qualified call reaches the base's map without virtual dispatch. An unqualified one
        // would come straight back to this override.
        static const MessageMap map(CCmdTarget::GetMessageMap(), entries);
        return &map;
    }
};

class DerivedTarget : public BaseTarget {
public:
    // A predefined system cursor is shared, so nothing destroys it. The test compares the handle
    // returned through the map with this one.
    HCURSOR dragCursor = ::LoadCursorW(nullptr, IDC_ARROW);

    void OnDerivedShared() { last = "derived shared"; }
    void OnDoubleClicked() { last = "double clicked"; }
    // The two parameters are weighted differently so that a swap shows: 4 and 2 give 4 * 10 + 2 =
    // 42, while swapped they would give 24.
    LRESULT OnRegistered(WPARAM wParam, LPARAM lParam)
    {
        last = "registered";
        return static_cast<LRESULT>(wParam * 10) + lParam;
    }
    // Bound through a variable holding 0, which is also the number of WM_NULL. The test sends
    // WM_NULL and expects this handler to stay silent.
    LRESULT OnUnregistered(WPARAM, LPARAM)
    {
        last = "unregistered";
        return 0;
    }
    // The answer travels through the result pointer, not a return value. A double click gives 5; a
    // 6 would mean that the entry let another code through.
    void OnListNotification(NMHDR* header, LRESULT* result)
    {
        last = "notified";
        *result = header->code == NM_DBLCLK ? 5 : 6;
    }
    void OnPaint() { last = "paint"; }
    HCURSOR OnQueryDragIcon()
    {
        last = "drag icon";
        return dragCursor;
    }
    // Records all three cracked values, so a wrong split of lParam shows in the text:
    // SIZE_MAXIMIZED with MAKELPARAM(300, 200) becomes "size 2 300 200".
    void OnSize(UINT type, int cx, int cy)
    {
        last = "size " + std::to_string(type) + " " + std::to_string(cx) + " " + std::to_string(cy);
    }
    // Reads a field through the pointer, which proves that the caller's own structure arrived: the
    // test stores 7 there and expects "min max 7".
    void OnGetMinMaxInfo(MINMAXINFO* info) { last = "min max " + std::to_string(info->ptMaxPosition.x); }

protected:
    // Command 11 is bound here and in the base, so it shows which table is searched first. Command
    // 10 is missing here and has to be found through the link to the base's map.
    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnCommand<11, &DerivedTarget::OnDerivedShared>(),
            OnControl<12, BN_DOUBLECLICKED, &DerivedTarget::OnDoubleClicked>(),
            OnRegisteredMessage<&RegisteredMessage, &DerivedTarget::OnRegistered>(),
            OnRegisteredMessage<&UnregisteredMessage, &DerivedTarget::OnUnregistered>(),
            OnNotify<20, NM_DBLCLK, &DerivedTarget::OnListNotification>(),
            OnMessage<WM_PAINT, &DerivedTarget::OnPaint>(),
            OnMessage<WM_QUERYDRAGICON, &DerivedTarget::OnQueryDragIcon>(),
            OnMessage<WM_SIZE, &DerivedTarget::OnSize>(),
            OnMessage<WM_GETMINMAXINFO, &DerivedTarget::OnGetMinMaxInfo>(),
        };
        static const MessageMap map(BaseTarget::GetMessageMap(), entries);
        return &map;
    }
};

// One row sends one message. For rows with handled set to false, the result field is not compared;
// the test expects its own preset value to survive instead.
struct DispatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool handled;
    std::string handler;  // what the handler recorded
    LRESULT result;
};

}  // namespace

TEST(MessageMapTest, EachKindOfEntryMatchesOnlyItsMessage)
{
    DerivedTarget target;
    NMHDR doubleClickOn20 = {nullptr, 20, NM_DBLCLK};
    NMHDR doubleClickOn21 = {nullptr, 21, NM_DBLCLK};
    NMHDR clickOn20 = {nullptr, 20, static_cast<UINT>(NM_CLICK)};
    MINMAXINFO minMax = {};
    minMax.ptMaxPosition.x = 7;
    // Takes an lvalue reference, so it accepts named objects and not temporaries. The addresses
    // stored in the table therefore stay valid for the whole loop.
    const auto address = [](auto& object) { return reinterpret_cast<LPARAM>(&object); };
    const LRESULT dragCursor = reinterpret_cast<LRESULT>(target.dragCursor);

    const DispatchCase cases[] = {
        {"command bound only in the base", WM_COMMAND, MAKEWPARAM(10, 0), 0, true, "base command", 0},
        {"command bound in both: the derived one", WM_COMMAND, MAKEWPARAM(11, 0), 0, true, "derived shared", 0},
        {"control and its code", WM_COMMAND, MAKEWPARAM(12, BN_DOUBLECLICKED), 0, true, "double clicked", 0},
        {"same control, other code", WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), 0, false, "", 0},
        {"command nobody binds", WM_COMMAND, MAKEWPARAM(13, 0), 0, false, "", 0},
        {"registered message by its run-time number", RegisteredMessage, 4, 2, true, "registered", 42},
        {"a failed registration matches nothing", WM_NULL, 0, 0, false, "", 0},
        {"notification: id and code", WM_NOTIFY, 20, address(doubleClickOn20), true, "notified", 5},
        {"notification from another control", WM_NOTIFY, 21, address(doubleClickOn21), false, "", 0},
        {"notification with another code", WM_NOTIFY, 20, address(clickOn20), false, "", 0},
        {"WM_NOTIFY without a header", WM_NOTIFY, 20, 0, false, "", 0},
        {"WM_PAINT", WM_PAINT, 0, 0, true, "paint", 0},
        {"WM_QUERYDRAGICON returns the cursor", WM_QUERYDRAGICON, 0, 0, true, "drag icon", dragCursor},
        {"WM_SIZE cracked", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 200), true, "size 2 300 200", 0},
        {"WM_GETMINMAXINFO gets the caller's structure", WM_GETMINMAXINFO, 0, address(minMax), true, "min max 7", 0},
        {"message nobody maps", WM_USER + 5, 0, 0, false, "", 0},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One target serves all the rows, so the trace of the previous row has to go first.
        // Otherwise an unhandled message would seem to have reached the earlier handler.
        target.last.clear();
        // No row expects -1 from a handler. This tells a result set to 0 by a void handler from
        // one that dispatch left alone.
        LRESULT result = -1;
        EXPECT_EQ(target.DispatchThroughMap(c.message, c.wParam, c.lParam, result), c.handled);
        EXPECT_EQ(target.last, c.handler);
        EXPECT_EQ(result, c.handled ? c.result : -1);  // untouched when not handled
    }
}

TEST(MessageMapTest, BaseObjectUsesOnlyItsOwnTable)
{
    BaseTarget target;
    LRESULT result = 0;
    // The same command 11 that a DerivedTarget answers with "derived shared". Here the lookup
    // starts at the base's table, so the derived entries play no part.
    EXPECT_TRUE(target.DispatchThroughMap(WM_COMMAND, MAKEWPARAM(11, 0), 0, result));
    EXPECT_EQ(target.last, "base shared");
    EXPECT_FALSE(target.DispatchThroughMap(RegisteredMessage, 0, 0, result));
}

namespace {

// The dialog-level counterpart: real windows, real notifications.
class BaseMapDialog : public ScriptedDialog {
public:
    // Handlers of both dialog classes append here in the order they run, so the tests can check
    // order as well as occurrence.
    std::vector<std::string> calls;

protected:
    void OnOther() { calls.push_back("base other"); }
    // MapDialog binds the same control and code, so "base search" in its call list would mean that
    // the base's table was consulted first.
    void OnSearchInBase() { calls.push_back("base search"); }

    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnControl<IDC_OTHER, BN_CLICKED, &BaseMapDialog::OnOther>(),
            OnControl<IDC_SEARCH, BN_CLICKED, &BaseMapDialog::OnSearchInBase>(),
        };
        static const MessageMap map(ScriptedDialog::GetMessageMap(), entries);
        return &map;
    }
};

class MapDialog : public BaseMapDialog {
public:
    CListCtrl list;
    HCURSOR dragCursor = ::LoadCursorW(nullptr, IDC_HAND);
    // Selects how OnPaint handles the message. It has to be set before the dialog is shown, or the
    // first paint takes the other path.
    bool paintByDefault = false;

protected:
    // Ties the member to the dialog's list control. The tests call list methods only while the
    // dialog is shown, after this has run.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LIST, list); }

    void OnPaint()
    {
        calls.push_back("paint");
        // Either branch has to validate the update region. If it stayed invalid, Windows would
        // keep generating WM_PAINT.
        if (paintByDefault) {
            CDialog::OnPaint();
        } else {
            CPaintDC dc(this);
            ::DrawIcon(dc, 0, 0, ::LoadIconW(nullptr, IDI_APPLICATION));
        }
    }
    HCURSOR OnQueryDragIcon() { return dragCursor; }
    void OnDestroy()
    {
        calls.push_back("destroy");
        CDialog::OnDestroy();
    }
    void OnSearch() { calls.push_back("search"); }
    // LVN_ITEMCHANGED also reports changes other than selection, and deselection too. The filter
    // records an item only when its state changed and the new state includes selection.
    void OnItemChanged(NMHDR* header, LRESULT*)
    {
        // For this code the header is the first member of a larger NMLISTVIEW, which makes the
        // cast valid. It would not be for notifications that carry a bare NMHDR.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED))
            calls.push_back("selected " + std::to_string(change->iItem));
    }
    LRESULT OnRegistered(WPARAM wParam, LPARAM lParam)
    {
        calls.push_back("registered");
        return static_cast<LRESULT>(wParam + lParam);
    }

    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnMessage<WM_PAINT, &MapDialog::OnPaint>(),
            OnMessage<WM_QUERYDRAGICON, &MapDialog::OnQueryDragIcon>(),
            OnMessage<WM_DESTROY, &MapDialog::OnDestroy>(),
            OnControl<IDC_SEARCH, BN_CLICKED, &MapDialog::OnSearch>(),
            OnNotify<IDC_LIST, LVN_ITEMCHANGED, &MapDialog::OnItemChanged>(),
            OnRegisteredMessage<&RegisteredMessage, &MapDialog::OnRegistered>(),
        };
        static const MessageMap map(BaseMapDialog::GetMessageMap(), entries);
        return &map;
    }
};

}  // namespace

TEST(DialogMessageMapTest, ControlsAndSentMessagesReachTheHandlers)
{
    MapDialog dialog;
    LRESULT registeredResult = 0;
    LRESULT dragResult = 0;
    const INT_PTR result = RunWhileShown(dialog, [&] {
        dialog.list.InsertItem(LVIF_TEXT, 0, L"first", 0, 0, 0, 0);
        dialog.list.InsertItem(LVIF_TEXT, 1, L"second", 0, 0, 0, 0);
        LVITEMW state = {};
        // The mask names the bits to change and state gives their new values. With an empty mask
        // the message would change nothing.
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        // The wParam is the item index, hence "selected 1" for the second row. Sending, unlike
        // posting, returns after the handlers have run, which fixes the order of the recorded
        // calls.
        dialog.list.SendMessage(LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
        ::SendMessageW(::GetDlgItem(dialog.m_hWnd, IDC_SEARCH), BM_CLICK, 0, 0);
        ::SendMessageW(::GetDlgItem(dialog.m_hWnd, IDC_OTHER), BM_CLICK, 0, 0);
        registeredResult = dialog.SendMessage(RegisteredMessage, 30, 12);
        dragResult = dialog.SendMessage(WM_QUERYDRAGICON);
    });
    // RunWhileShown has returned and the window is gone, which is why "destroy" closes the
    // expected list.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(registeredResult, 42);
    EXPECT_EQ(dragResult, reinterpret_cast<LRESULT>(dialog.dragCursor));
    // The derived table's Search wins over the base's; Other comes from the base.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"selected 1", "search", "base other", "registered", "destroy"}));
}

TEST(DialogMessageMapTest, PaintHandlerValidatesWithCPaintDCOrTheDefaultProcessing)
{
    for (const bool byDefault : {false, true}) {
        SCOPED_TRACE(byDefault ? "CDialog::OnPaint" : "CPaintDC");
        MapDialog dialog;
        dialog.paintByDefault = byDefault;
        BOOL invalidAfterPaint = TRUE;
        RunWhileShown(dialog, [&] {
            // Drops the calls recorded while the dialog first appeared, so that "paint" at the
            // front comes from the repaint forced below.
            dialog.calls.clear();
            ::InvalidateRect(dialog.m_hWnd, nullptr, TRUE);
            ::UpdateWindow(dialog.m_hWnd);
            // UpdateWindow sends WM_PAINT at once, but only if part of the window is invalid, so
            // the invalidation comes first. A nonzero answer here means that the handler left an
            // area unpainted.
            invalidAfterPaint = ::GetUpdateRect(dialog.m_hWnd, nullptr, FALSE);
        });
        // Fatal on purpose: calling front() on an empty vector is undefined.
        ASSERT_FALSE(dialog.calls.empty());
        EXPECT_EQ(dialog.calls.front(), "paint");
        EXPECT_FALSE(invalidAfterPaint);
    }
}

namespace {

// Binds one command the dialog lacks and one it also binds. The two counters show which of them
// got past the dialog.
class HelpApp : public CWinApp {
public:
    int helpCount = 0;
    int searchCount = 0;
    void OnHelpCommand() { ++helpCount; }
    void OnSearchCommand() { ++searchCount; }

protected:
    const MessageMap* GetMessageMap() const override
    {
        static const MessageMapEntry entries[] = {
            OnCommand<ID_HELP, &HelpApp::OnHelpCommand>(),
            OnCommand<IDC_SEARCH, &HelpApp::OnSearchCommand>(),
        };
        static const MessageMap map(CWinApp::GetMessageMap(), entries);
        return &map;
    }
};

}  // namespace

TEST(DialogMessageMapTest, CommandsTheDialogDoesNotBindGoOnToTheApplication)
{
    // The dialog is not handed this object; it has to exist for as long as the dialog runs.
    HelpApp app;
    MapDialog dialog;
    RunWhileShown(dialog, [&] {
        // BN_CLICKED is 0, so this wParam equals that of a plain command and suits the
        // application's OnCommand entry.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
        // The dialog's own binding is not passed on.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SEARCH, BN_CLICKED), 0);
    });
    EXPECT_EQ(app.helpCount, 1);
    EXPECT_EQ(app.searchCount, 0);
    // Counts one kind of call because the list also holds others, such as "destroy".
    EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), "search"), 1);
}
