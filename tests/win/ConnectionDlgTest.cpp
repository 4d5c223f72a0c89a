// The connection properties dialog as it runs: the real CConnectionDlg in its
// own modal loop, driven step by step from a thread timer the way a user
// would, through its controls' messages and posted input.
#include "config/win/ConnectionDlg.h"

#include "res/resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "ControlClasses.h"

namespace {

// What the program registers at start.
[[maybe_unused]] const bool controlClassesRegistered = RegisterControlClasses(ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES);

const int AddressControls[] = {IDC_IP_ADDRESS, IDC_IP_NETMASK, IDC_IP_GATEWAY};

// What DoModal returns when the driver had to end a dialog that its steps
// did not end.
constexpr INT_PTR TimedOut = -2;

// Runs the steps of a script against a dialog while its modal loop runs: one
// step per timer tick, starting once the dialog is visible, so that input a
// step posts has been handled before the next step looks. The timer is the
// thread's own (no window): the modal loop dispatches it like any message.
class DialogDriver {
public:
    using Step = std::function<void(HWND dialog)>;

    INT_PTR Run(CConnectionDlg& dialog, std::vector<Step> steps)
    {
        m_dialog = &dialog;
        m_steps = std::move(steps);
        m_next = 0;
        m_idleTicks = 0;
        s_current = this;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, TickMs, &DialogDriver::OnTick);
        const INT_PTR result = dialog.DoModal();
        ::KillTimer(nullptr, timer);
        s_current = nullptr;
        // Every step ran: a dialog that ended earlier left some out.
        EXPECT_EQ(m_next, m_steps.size()) << "the dialog ended before the script did";
        return result;
    }

private:
    static constexpr UINT TickMs = 30;
    static constexpr int IdleTicksAllowed = 10000 / TickMs;

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (s_current)
            s_current->Tick();
    }

    void Tick()
    {
        const HWND window = m_dialog->m_hWnd;
        if (!window || !::IsWindowVisible(window))
            return;
        if (m_next < m_steps.size()) {
            // The step may end the dialog: count it first.
            const Step& step = m_steps[m_next++];
            step(window);
        } else if (++m_idleTicks > IdleTicksAllowed) {
            m_dialog->EndDialog(static_cast<int>(TimedOut));
        }
    }

    static inline DialogDriver* s_current = nullptr;
    CConnectionDlg* m_dialog = nullptr;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_idleTicks = 0;
};

HWND Item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

bool IsChecked(HWND dialog, int id) { return ::SendMessageW(Item(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool IsEnabled(HWND dialog, int id) { return ::IsWindowEnabled(Item(dialog, id)) != FALSE; }

DWORD ShownAddress(HWND dialog, int id)
{
    DWORD address = 0xDEADBEEF;
    ::SendMessageW(Item(dialog, id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return address;
}

void SetAddress(HWND dialog, int id, DWORD address)
{
    ::SendMessageW(Item(dialog, id), IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
}

// A left click at the middle of the control, posted as the mouse would.
void PostClick(HWND dialog, int id)
{
    const HWND control = Item(dialog, id);
    RECT client = {};
    ::GetClientRect(control, &client);
    const LPARAM where = MAKELPARAM((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageW(control, WM_LBUTTONUP, 0, where);
}

// A key press posted to whatever has the keyboard focus.
void PostKey(HWND dialog, UINT vk)
{
    const HWND focus = ::GetFocus();
    const HWND target = focus ? focus : dialog;
    ::PostMessageW(target, WM_KEYDOWN, vk, 1);
    ::PostMessageW(target, WM_KEYUP, vk, 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// The four field edits of an IP address control, left to right.
std::vector<HWND> Fields(HWND dialog, int id)
{
    std::vector<HWND> fields;
    for (HWND child = ::GetWindow(Item(dialog, id), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        fields.push_back(child);
    std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
        RECT ra = {}, rb = {};
        ::GetWindowRect(a, &ra);
        ::GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    return fields;
}

struct Addresses {
    DWORD address, netmask, gateway;
};

const Addresses Given = {0x0A4D0102, 0xFFFFFF00, 0x0A4D0101};   // 10.77.1.2 / 255.255.255.0 / 10.77.1.1
const Addresses Edited = {0xC0A80714, 0xFFFF0000, 0xC0A80001};  // 192.168.7.20 / 255.255.0.0 / 192.168.0.1

void Prepare(CConnectionDlg& dialog, int addressSource, const Addresses& addresses)
{
    dialog.m_nAddressSource = addressSource;
    dialog.m_dwAddress = addresses.address;
    dialog.m_dwNetmask = addresses.netmask;
    dialog.m_dwGateway = addresses.gateway;
}

void ExpectShown(HWND dialog, const Addresses& addresses)
{
    EXPECT_EQ(ShownAddress(dialog, IDC_IP_ADDRESS), addresses.address);
    EXPECT_EQ(ShownAddress(dialog, IDC_IP_NETMASK), addresses.netmask);
    EXPECT_EQ(ShownAddress(dialog, IDC_IP_GATEWAY), addresses.gateway);
}

void ExpectAddressControlsEnabled(HWND dialog, bool enabled)
{
    for (const int id : AddressControls)
        EXPECT_EQ(IsEnabled(dialog, id), enabled) << "control " << id;
}

void ExpectMembers(const CConnectionDlg& dialog, int addressSource, const Addresses& addresses)
{
    EXPECT_EQ(dialog.m_nAddressSource, addressSource);
    EXPECT_EQ(dialog.m_dwAddress, addresses.address);
    EXPECT_EQ(dialog.m_dwNetmask, addresses.netmask);
    EXPECT_EQ(dialog.m_dwGateway, addresses.gateway);
}

}  // namespace

// What the dialog shows for each value of m_nAddressSource, and what OK
// hands back unchanged.
TEST(ConnectionDlgTest, ShowsTheMembersAndReturnsThemOnOk)
{
    struct Case {
        const char* name;
        int addressSource;
        bool automaticChecked;
        bool fixedChecked;
        bool controlsEnabled;
        int addressSourceAfter;
    };
    const Case cases[] = {
        {"automatic: controls disabled, values still shown", 0, true, false, false, 0},
        {"fixed", 1, false, true, true, 1},
        {"out of range: neither radio", 5, false, false, true, -1},
        {"-1: neither radio", -1, false, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConnectionDlg dialog;
        Prepare(dialog, c.addressSource, Given);
        DialogDriver driver;
        const INT_PTR result = driver.Run(dialog, {
            [&](HWND dlg) {
                EXPECT_EQ(IsChecked(dlg, IDC_OBTAIN_AUTOMATICALLY), c.automaticChecked);
                EXPECT_EQ(IsChecked(dlg, IDC_USE_FOLLOWING), c.fixedChecked);
                ExpectAddressControlsEnabled(dlg, c.controlsEnabled);
                ExpectShown(dlg, Given);
                PostClick(dlg, IDOK);
            },
        });
        EXPECT_EQ(result, IDOK);
        ExpectMembers(dialog, c.addressSourceAfter, Given);
    }
}

// The radios switch the address controls on and off without touching their
// values; what the controls hold when OK comes is what the caller gets.
TEST(ConnectionDlgTest, RadiosEnableTheAddressControlsAndKeepTheirValues)
{
    struct Case {
        const char* name;
        bool backToAutomatic;  // after editing, click "Obtain ... automatically" again
        int addressSourceAfter;
    };
    const Case cases[] = {
        {"edited with the fixed address chosen", false, 1},
        {"edited, then automatic again: the disabled controls' values", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConnectionDlg dialog;
        Prepare(dialog, 0, Given);
        std::vector<DialogDriver::Step> steps = {
            [&](HWND dlg) {
                ExpectAddressControlsEnabled(dlg, false);
                PostClick(dlg, IDC_USE_FOLLOWING);  // a real click
            },
            [&](HWND dlg) {
                EXPECT_TRUE(IsChecked(dlg, IDC_USE_FOLLOWING));
                EXPECT_FALSE(IsChecked(dlg, IDC_OBTAIN_AUTOMATICALLY));
                ExpectAddressControlsEnabled(dlg, true);
                ExpectShown(dlg, Given);
                EXPECT_EQ(dialog.m_nAddressSource, 1);
                SetAddress(dlg, IDC_IP_ADDRESS, Edited.address);
                SetAddress(dlg, IDC_IP_NETMASK, Edited.netmask);
                SetAddress(dlg, IDC_IP_GATEWAY, Edited.gateway);
            },
        };
        if (c.backToAutomatic) {
            steps.push_back([&](HWND dlg) {
                ::SendMessageW(Item(dlg, IDC_OBTAIN_AUTOMATICALLY), BM_CLICK, 0, 0);
                EXPECT_TRUE(IsChecked(dlg, IDC_OBTAIN_AUTOMATICALLY));
                EXPECT_FALSE(IsChecked(dlg, IDC_USE_FOLLOWING));
                ExpectAddressControlsEnabled(dlg, false);
                ExpectShown(dlg, Edited);
                EXPECT_EQ(dialog.m_nAddressSource, 0);
            });
        }
        steps.push_back([](HWND dlg) { ::PostMessageW(Item(dlg, IDOK), BM_CLICK, 0, 0); });

        DialogDriver driver;
        EXPECT_EQ(driver.Run(dialog, std::move(steps)), IDOK);
        ExpectMembers(dialog, c.addressSourceAfter, Edited);
    }
}

// Clicking back and forth: every click applies the rule again.
TEST(ConnectionDlgTest, EachRadioClickAppliesTheRuleAgain)
{
    CConnectionDlg dialog;
    Prepare(dialog, 1, Given);
    std::vector<DialogDriver::Step> steps;
    for (const int id : {IDC_OBTAIN_AUTOMATICALLY, IDC_USE_FOLLOWING, IDC_OBTAIN_AUTOMATICALLY, IDC_USE_FOLLOWING}) {
        steps.push_back([id](HWND dlg) { PostClick(dlg, id); });
        steps.push_back([id](HWND dlg) {
            SCOPED_TRACE(id == IDC_USE_FOLLOWING ? "fixed clicked" : "automatic clicked");
            EXPECT_TRUE(IsChecked(dlg, id));
            ExpectAddressControlsEnabled(dlg, id == IDC_USE_FOLLOWING);
            ExpectShown(dlg, Given);
        });
    }
    steps.push_back([](HWND dlg) { ::PostMessageW(Item(dlg, IDCANCEL), BM_CLICK, 0, 0); });
    DialogDriver driver;
    EXPECT_EQ(driver.Run(dialog, std::move(steps)), IDCANCEL);
}

// Blank fields of an address read as 0; the control still counts as set.
TEST(ConnectionDlgTest, PartlyFilledAddressReadsWithZeroInBlankFields)
{
    CConnectionDlg dialog;
    Prepare(dialog, 1, Given);
    DialogDriver driver;
    const INT_PTR result = driver.Run(dialog, {
        [](HWND dlg) {
            ::SendMessageW(Item(dlg, IDC_IP_ADDRESS), IPM_CLEARADDRESS, 0, 0);
            const std::vector<HWND> fields = Fields(dlg, IDC_IP_ADDRESS);
            ASSERT_EQ(fields.size(), 4u);
            ::SetWindowTextW(fields[0], L"10");
            ::SetWindowTextW(fields[2], L"7");
            DWORD address = 0;
            EXPECT_EQ(::SendMessageW(Item(dlg, IDC_IP_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)),
                      2);
            ::SendMessageW(Item(dlg, IDC_IP_GATEWAY), IPM_CLEARADDRESS, 0, 0);
            ::PostMessageW(Item(dlg, IDOK), BM_CLICK, 0, 0);
        },
    });
    EXPECT_EQ(result, IDOK);
    ExpectMembers(dialog, 1, {0x0A000700, Given.netmask, 0});
}

// How the dialog ends: only OK (button or Enter) reads the controls. Keys go
// to where the dialog put the focus, which under wine is the checked radio
// button in both modes (the template's first tab stop is the radio group):
// these Enter cases press Enter there, not in an address field.
TEST(ConnectionDlgTest, EndsWithOkOnlyFromOkOrEnter)
{
    enum class End { EnterKey, OkButton, EscapeKey, CloseBox, CancelButton };
    struct Case {
        const char* name;
        int addressSource;
        End end;
        INT_PTR expected;
    };
    const Case cases[] = {
        {"Enter, fixed address", 1, End::EnterKey, IDOK},
        // Under wine the dialog manager looks the default button's id (1) up
        // among all descendants, and the address controls' field edits carry
        // id 1 too: it finds the first field, disabled here, and drops Enter.
        {"Enter, automatic", 0, End::EnterKey, IDOK},
        {"OK button, automatic", 0, End::OkButton, IDOK},
        {"Esc, fixed address", 1, End::EscapeKey, IDCANCEL},
        {"Esc, automatic", 0, End::EscapeKey, IDCANCEL},
        {"close box", 1, End::CloseBox, IDCANCEL},
        {"Cancel button", 1, End::CancelButton, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConnectionDlg dialog;
        Prepare(dialog, c.addressSource, Given);
        DialogDriver driver;
        const INT_PTR result = driver.Run(dialog, {
            [](HWND dlg) {
                SetAddress(dlg, IDC_IP_ADDRESS, Edited.address);
                SetAddress(dlg, IDC_IP_NETMASK, Edited.netmask);
                SetAddress(dlg, IDC_IP_GATEWAY, Edited.gateway);
            },
            [&](HWND dlg) {
                switch (c.end) {
                case End::EnterKey: PostKey(dlg, VK_RETURN); break;
                case End::OkButton: PostClick(dlg, IDOK); break;
                case End::EscapeKey: PostKey(dlg, VK_ESCAPE); break;
                case End::CloseBox: ::PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); break;
                case End::CancelButton: PostClick(dlg, IDCANCEL); break;
                }
            },
        });
        EXPECT_EQ(result, c.expected);
        if (result == c.expected)
            ExpectMembers(dialog, c.addressSource, c.expected == IDOK ? Edited : Given);
    }
}

// Enter in an address field: Tab from the radio button to the first field,
// which selects its text, two digits typed over it, Enter pressed there.
TEST(ConnectionDlgTest, EnterTypedInAnAddressFieldGivesOkWithTheTypedValue)
{
    CConnectionDlg dialog;
    Prepare(dialog, 1, Given);
    DialogDriver driver;
    int typedIntoControl = 0;
    const INT_PTR result = driver.Run(dialog, {
        [](HWND dlg) { PostKey(dlg, VK_TAB); },
        [&](HWND) {
            const HWND field = ::GetFocus();
            typedIntoControl = ::GetDlgCtrlID(::GetParent(field));
            for (const wchar_t digit : {L'1', L'2'})
                ::PostMessageW(field, WM_CHAR, digit, 1);
        },
        [](HWND dlg) { PostKey(dlg, VK_RETURN); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(typedIntoControl, IDC_IP_ADDRESS) << "the focus was not in the address control";
    // 10.77.1.2 with its first field typed over.
    ExpectMembers(dialog, 1, {0x0C4D0102, Given.netmask, Given.gateway});
}
