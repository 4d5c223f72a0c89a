/*
 * Checks how values and control objects pass between a dialog's members and its controls. A
 * CDataExchange made with FALSE carries values to the controls, one made with TRUE brings them
 * back, and the DDX functions follow that direction. The tests set up and read the controls with
 * raw messages, so a fault in one direction can't hide behind the other. The last tests cover how
 * objects are bound to controls and what GetDlgItem returns for them.
 */
#include "framework/DataExchange.h"

#include "framework/IPAddressCtrl.h"
#include "framework/ListCtrl.h"
#include "framework/Wnd.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "FrameworkTestSupport.h"

namespace {

// The first group's radio buttons in position order, and the controls the
// exchange must leave alone.
const int GroupRadios[] = {IDC_RADIO_A, IDC_RADIO_B, IDC_RADIO_C};

class DataExchangeTest : public TestDialogWindow {
protected:
    // BM_SETCHECK changes this one button and leaves the rest of its group alone, unlike a click.
    // The tests rely on that to check several radio buttons at once.
    void SetCheck(int id, bool checked)
    {
        ::SendMessageW(Item(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    bool IsChecked(int id) const { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    std::vector<bool> GroupChecks() const
    {
        std::vector<bool> checks;
        for (int id : GroupRadios)
            checks.push_back(IsChecked(id));
        return checks;
    }

    DWORD ControlAddress() const
    {
        DWORD address = 0;
        ::SendMessageW(Item(IDC_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        return address;
    }

    // The edit field of the address control that shows `text`.
    HWND FieldShowing(const wchar_t* text) const
    {
        // The address control holds an edit window for each of its four fields. The first one with
        // this text is returned, so the text should occur once in the address.
        for (HWND field = ::GetWindow(Item(IDC_ADDRESS), GW_CHILD); field; field = ::GetWindow(field, GW_HWNDNEXT)) {
            wchar_t shown[8] = {};
            ::GetWindowTextW(field, shown, 8);
            if (std::wstring(shown) == text)
                return field;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(DataExchangeTest, RadioTowardTheControlsChecksOnlyThePosition)
{
    struct Case {
        int value;
        std::vector<bool> checks;
    };
    // Positions run from 0 to 2. Both -1 and 3 lie outside the group and must leave it with no
    // button checked.
    const Case cases[] = {
        {0, {true, false, false}},
        {1, {false, true, false}},
        {2, {false, false, true}},
        {-1, {false, false, false}},
        {3, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A start with every button checked shows which ones the exchange unchecks.
        for (int id : GroupRadios)
            SetCheck(id, true);
        SetCheck(IDC_RADIO_CHECK, true);
        SetCheck(IDC_NEXT_GROUP_A, true);
        int value = c.value;
        CDataExchange exchange(&dialog, FALSE);
        DDX_Radio(&exchange, IDC_RADIO_A, value);
        EXPECT_EQ(GroupChecks(), c.checks);
        EXPECT_EQ(value, c.value);
        // Not radio buttons of the group: untouched.
        EXPECT_TRUE(IsChecked(IDC_RADIO_CHECK));
        EXPECT_TRUE(IsChecked(IDC_NEXT_GROUP_A));
    }
}

TEST_F(DataExchangeTest, RadioFromTheControlsGivesThePositionOrMinusOne)
{
    struct Case {
        const char* name;
        std::vector<int> checked;
        int expected;
    };
    // A position counts radio buttons and skips other controls: IDC_RADIO_B comes after a label
    // and a check box and still has position 1. Checked buttons beyond the group's end don't
    // count.
    const Case cases[] = {
        {"first", {IDC_RADIO_A}, 0},
        {"after a label and a check box", {IDC_RADIO_B}, 1},
        {"plain radio button style", {IDC_RADIO_C}, 2},
        {"none checked", {}, -1},
        {"only a check box and the next group", {IDC_RADIO_CHECK, IDC_NEXT_GROUP_B}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the next group too, so that no check from an earlier case remains.
        for (int id : {IDC_RADIO_A, IDC_RADIO_CHECK, IDC_RADIO_B, IDC_RADIO_C, IDC_NEXT_GROUP_A, IDC_NEXT_GROUP_B})
            SetCheck(id, false);
        for (int id : c.checked)
            SetCheck(id, true);
        // 7 is neither a position nor -1, so a value the exchange failed to write is noticed.
        int value = 7;
        CDataExchange exchange(&dialog, TRUE);
        DDX_Radio(&exchange, IDC_RADIO_A, value);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(DataExchangeTest, IPAddressBothWaysWithBlankFieldsAsZero)
{
    DWORD value = 0x0A010203;  // 10.1.2.3
    CDataExchange toControls(&dialog, FALSE);
    DDX_IPAddress(&toControls, IDC_ADDRESS, value);
    EXPECT_EQ(ControlAddress(), 0x0A010203u);

    CDataExchange fromControls(&dialog, TRUE);
    // Cleared so that the address can come only from the controls.
    value = 0;
    DDX_IPAddress(&fromControls, IDC_ADDRESS, value);
    EXPECT_EQ(value, 0x0A010203u);

    const HWND third = FieldShowing(L"2");
    ASSERT_NE(third, nullptr);
    ::SetWindowTextW(third, L"");
    DDX_IPAddress(&fromControls, IDC_ADDRESS, value);
    EXPECT_EQ(value, 0x0A010003u);

    ::SendMessageW(Item(IDC_ADDRESS), IPM_CLEARADDRESS, 0, 0);
    // Starts with every bit set, so the 0 below proves that four blank fields are written as an
    // address and not skipped.
    value = 0xFFFFFFFF;
    DDX_IPAddress(&fromControls, IDC_ADDRESS, value);
    EXPECT_EQ(value, 0u);
}

TEST_F(DataExchangeTest, ControlIsBoundOnceAndFoundByGetDlgItem)
{
    CListCtrl list;
    CDataExchange exchange(&dialog, FALSE);
    DDX_Control(&exchange, IDC_LIST, list);
    EXPECT_EQ(list.m_hWnd, Item(IDC_LIST));
    // A bound control gives back the very object it is bound to, not a wrapper made for the call.
    EXPECT_EQ(dialog.GetDlgItem(IDC_LIST), &list);

    // A second exchange keeps the binding; a missing control binds nothing.
    DDX_Control(&exchange, IDC_LIST, list);
    EXPECT_EQ(list.m_hWnd, Item(IDC_LIST));
    CIPAddressCtrl missing;
    DDX_Control(&exchange, 4321, missing);
    EXPECT_EQ(missing.m_hWnd, nullptr);
}

TEST_F(DataExchangeTest, GetDlgItemWrapsUnboundControlsAndFindsNoMissingOne)
{
    CWnd* search = dialog.GetDlgItem(IDC_SEARCH);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->m_hWnd, Item(IDC_SEARCH));
    // Asking again for the same unbound control gives the same wrapper, so the pointer still
    // serves for the calls below.
    EXPECT_EQ(dialog.GetDlgItem(IDC_SEARCH), search);
    search->EnableWindow(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_SEARCH)));
    std::wstring text;
    search->GetWindowText(text);
    EXPECT_EQ(text, L"Search");
    // The next call for another unbound control gives that control, not the
    // one asked for before.
    CWnd* other = dialog.GetDlgItem(IDC_OTHER);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_hWnd, Item(IDC_OTHER));
    EXPECT_EQ(dialog.GetDlgItem(4321), nullptr);
}
