/*
 * Runs the framework's list, tool tip and address controls against real windows in a test dialog.
 * Typically a test binds a control object to one of the dialog's controls, calls its methods and
 * reads the result back, often with raw window messages so that the control answers and not the
 * wrapper. The redraw tests share a bound one-column list: rows go in while drawing is put off,
 * and the scroll range tells how far drawing has come. They serve the message queue themselves, as
 * the test body has no other loop.
 */
#include "framework/IPAddressCtrl.h"
#include "framework/ListCtrl.h"
#include "framework/ToolTipCtrl.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

#include "FrameworkTestSupport.h"

namespace {

class ControlsTest : public TestDialogWindow {
protected:
    // Asks the control itself, past CListCtrl. The row goes in wParam and the column in iSubItem.
    // A text is cut to 63 characters plus the terminator.
    std::wstring ItemText(int item, int subItem) const
    {
        wchar_t text[64] = {};
        LVITEMW request = {};
        request.iSubItem = subItem;
        request.pszText = text;
        request.cchTextMax = 64;
        ::SendMessageW(Item(IDC_LIST), LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&request));
        return text;
    }

    // Adds the item to the selection: stateMask limits the change to the selected bit, so the
    // focus stays where it is.
    void Select(int item)
    {
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        ::SendMessageW(Item(IDC_LIST), LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    }
};

// A list with one column, for the tests of drawing rows that come in bursts.
class ListRedrawTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The dialog must exist before its list can be bound. If the binding fails, the ASSERT
        // ends SetUp and the test body doesn't run.
        ControlsTest::SetUp();
        ASSERT_TRUE(list.SubclassDlgItem(IDC_LIST, &dialog));
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    }

    // Calls DeferRedraw before each insertion, as the redraw logic expects to hear of a row before
    // it arrives. The current count is the new row's index: on an empty list, 50 rows get 0 to 49.
    // No messages are served in between.
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            list.DeferRedraw();
            list.InsertItem(LVIF_TEXT, list.GetItemCount(), L"row", 0, 0, 0, 0);
        }
    }

    // The last row the vertical scroll bar reaches. The list sets its scroll
    // bar only while it draws, so this tells which rows it has drawn for.
    int ScrolledRows() const
    {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        ::GetScrollInfo(list.m_hWnd, SB_VERT, &info);
        return info.nMax;
    }

    // Serves the thread's messages until `done` holds or `milliseconds` pass.
    template <class Predicate>
    static bool ServeUntil(Predicate done, DWORD milliseconds = 2000)
    {
        const DWORD start = ::GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The wait below ends after 10 ms even without a message, so `done` is asked
        // again when nothing arrives.
        while (!done() && ::GetTickCount() - start < milliseconds) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG msg;
            // Empties the queue before the next wait, which wakes for new input and not for
            // messages an earlier peek has already seen.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
        }
        return done();
    }

    CListCtrl list;
};

}  // namespace

TEST_F(ControlsTest, ListInsertsItemsWithTextAndData)
{
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(IDC_LIST, &dialog));
    EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(list.InsertColumn(1, L"Address"), 1);
    EXPECT_EQ(::SendMessageW(ListView_GetHeader(list.m_hWnd), HDM_GETITEMCOUNT, 0, 0), 2);

    EXPECT_EQ(list.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, L"beta", 0, 0, 0, 22), 0);
    // Also inserted at 0, so "beta" moves to row 1 and must take its data, 22, along.
    LVITEMW first = {};
    first.mask = LVIF_TEXT;
    first.iItem = 0;
    first.pszText = const_cast<LPWSTR>(L"alpha");
    EXPECT_EQ(list.InsertItem(&first), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, L"10.0.0.1"));
    EXPECT_TRUE(list.SetItemData(0, 11));

    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(ItemText(0, 0), L"alpha");
    EXPECT_EQ(ItemText(0, 1), L"10.0.0.1");
    EXPECT_EQ(ItemText(1, 0), L"beta");
    EXPECT_EQ(list.GetItemData(0), 11u);
    EXPECT_EQ(list.GetItemData(1), 22u);
    EXPECT_EQ(list.GetItemData(5), 0u);

    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ControlsTest, ListFindsTheSelectedItemsInOrder)
{
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(IDC_LIST, &dialog));
    list.InsertColumn(0, L"Name");
    for (int i = 0; i < 5; ++i)
        list.InsertItem(LVIF_TEXT, i, L"item", 0, 0, 0, 0);
    // -1 starts before the first row. The start row is left out of the search, so from 1 the next
    // hit is 3.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    Select(1);
    Select(3);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(list.GetNextItem(3, LVNI_SELECTED), -1);

    // The states as the list sets them: only the bits in the mask change.
    EXPECT_TRUE(list.SetItemState(1, 0, LVIS_SELECTED));
    EXPECT_TRUE(list.SetItemState(4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    // A list has one focused row, so the focus moves from 4 to 3. Row 3 keeps its selection
    // because the mask doesn't name that bit.
    EXPECT_TRUE(list.SetItemState(3, LVIS_FOCUSED, LVIS_FOCUSED));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_EQ(list.GetNextItem(3, LVNI_SELECTED), 4);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
}

TEST_F(ControlsTest, ListGivesItemTextsOfAnyLength)
{
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(IDC_LIST, &dialog));
    list.InsertColumn(0, L"Name");
    list.InsertColumn(1, L"Description");
    // Around the first buffer's 64 characters, and far beyond.
    const std::wstring texts[] = {L"", L"a", std::wstring(63, L'b'), std::wstring(64, L'c'), std::wstring(200, L'd')};
    // 63 characters and the terminator just fill a buffer of 64; a text of 64 is the first that
    // needs a larger one.
    for (int i = 0; i < 5; ++i) {
        list.InsertItem(LVIF_TEXT, i, L"row", 0, 0, 0, 0);
        list.SetItemText(i, 1, texts[i].c_str());
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.GetItemText(i, 1), texts[i]) << i;
        EXPECT_EQ(list.GetItemText(i, 0), L"row");
    }
    EXPECT_EQ(list.GetItemText(5, 0), L"");
}

TEST_F(ControlsTest, ListExtendedStyleReplacesEveryBit)
{
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(IDC_LIST, &dialog));
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    EXPECT_EQ(::SendMessageW(list.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The call returns the style it replaces. The full row bit is absent from the new value and
    // must go, not stay on.
    EXPECT_EQ(list.SetExtendedStyle(LVS_EX_GRIDLINES), static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
    EXPECT_EQ(::SendMessageW(list.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_GRIDLINES);
}

TEST_F(ControlsTest, ToolTipTextsComeFromTheStringTable)
{
    CToolTipCtrl toolTip;
    ASSERT_TRUE(toolTip.Create(&dialog, TTS_ALWAYSTIP | TTS_BALLOON));
    const LONG style = ::GetWindowLongW(toolTip.m_hWnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | TTS_ALWAYSTIP | TTS_BALLOON), WS_POPUP | TTS_ALWAYSTIP | TTS_BALLOON);
    EXPECT_EQ(::GetWindow(toolTip.m_hWnd, GW_OWNER), dialog.m_hWnd);

    EXPECT_TRUE(toolTip.AddTool(dialog.GetDlgItem(IDC_SEARCH), IDS_TIP_SEARCH));
    EXPECT_TRUE(toolTip.AddTool(dialog.GetDlgItem(IDC_LIST), IDS_TIP_LIST));
    EXPECT_EQ(::SendMessageW(toolTip.m_hWnd, TTM_GETTOOLCOUNT, 0, 0), 2);
    toolTip.Activate(TRUE);

    struct Case {
        int control;
        const wchar_t* text;
    };
    // A tool is found by its owner window and its id together, and the id here is the control's
    // window handle. The cleared buffer makes a failed lookup show up as an empty text.
    for (const Case& c : {Case{IDC_SEARCH, L"Searches the network for devices"},
                          Case{IDC_LIST, L"The devices that answered"}}) {
        wchar_t text[80] = {};
        TTTOOLINFOW tool = {};
        // The size without lpReserved, because older common controls refuse the longer structure.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = dialog.m_hWnd;
        tool.uId = reinterpret_cast<UINT_PTR>(Item(c.control));
        tool.lpszText = text;
        ::SendMessageW(toolTip.m_hWnd, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(text, c.text);
    }
}

// Create hasn't been called, so there is no window to pass the message to, and RelayEvent must not
// make one.
TEST_F(ControlsTest, ToolTipWithoutWindowIgnoresRelayedMessages)
{
    CToolTipCtrl toolTip;
    MSG msg = {dialog.m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {}};
    toolTip.RelayEvent(&msg);
    EXPECT_EQ(toolTip.m_hWnd, nullptr);
}

TEST_F(ControlsTest, DestroyingTheControlObjectDestroysItsWindow)
{
    HWND window = nullptr;
    {
        CIPAddressCtrl address;
        ASSERT_TRUE(address.SubclassDlgItem(IDC_ADDRESS, &dialog));
        window = address.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(Item(IDC_ADDRESS), nullptr);
}

TEST_F(ControlsTest, ControlObjectLetsGoOfAWindowDestroyedFirst)
{
    CIPAddressCtrl address;
    ASSERT_TRUE(address.SubclassDlgItem(IDC_ADDRESS, &dialog));
    ::DestroyWindow(Item(IDC_ADDRESS));
    EXPECT_EQ(address.m_hWnd, nullptr);
    // Bound again, to another control, once it has let go.
    EXPECT_TRUE(address.SubclassDlgItem(IDC_SEARCH, &dialog));
}

TEST_F(ListRedrawTest, BurstOfRowsIsListedAtOnceAndDrawnOnceTheThreadIsIdle)
{
    AddRows(50);
    EXPECT_EQ(list.GetItemCount(), 50);
    EXPECT_LT(ScrolledRows(), 49);
    EXPECT_TRUE(ServeUntil([&] { return ScrolledRows() == 49; }));

    // A later burst is gathered the same way.
    AddRows(10);
    EXPECT_LT(ScrolledRows(), 59);
    EXPECT_TRUE(ServeUntil([&] { return ScrolledRows() == 59; }));
}

TEST_F(ListRedrawTest, RowsThatKeepComingAreDrawnOnceAnInterval)
{
    ::ShowWindow(dialog.m_hWnd, SW_SHOWNOACTIVATE);
    // A condition that never holds turns this into serving messages for 200 ms, so the shown
    // dialog can paint before the rows arrive.
    ServeUntil([] { return false; }, 200);
    AddRows(20);
    ::Sleep(list.RedrawInterval() + 20);
    // Sleep serves no messages, so the 20 rows are still undrawn. DeferRedraw runs before the
    // insertion, finds the interval over and draws up to row 19; row 20 waits for ServeUntil.
    AddRows(1);  // draws the 20 rows so far, then waits again
    EXPECT_EQ(ScrolledRows(), 19);
    EXPECT_TRUE(ServeUntil([&] { return ScrolledRows() == 20; }));
    EXPECT_GE(list.RedrawInterval(), CListCtrl::FrameMs);
}

TEST_F(ListRedrawTest, ListUncoveredWhileItWaitsIsDrawnWithItsNewRows)
{
    ::ShowWindow(dialog.m_hWnd, SW_SHOWNOACTIVATE);
    ServeUntil([] { return false; }, 200);
    AddRows(30);
    ::InvalidateRect(list.m_hWnd, nullptr, TRUE);
    ::UpdateWindow(list.m_hWnd);
    // UpdateWindow sends WM_PAINT straight to the list, past the queue, so this painting comes
    // first and must already reach row 29.
    EXPECT_EQ(ScrolledRows(), 29);
    RECT pending = {};
    // No update region may be left, otherwise WM_PAINT would keep coming.
    EXPECT_FALSE(::GetUpdateRect(list.m_hWnd, &pending, FALSE));
}
