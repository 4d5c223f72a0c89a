#include "app/win/SondarDlg.h"

#include "app/DeviceListRules.h"
#include "discovery/DeviceRecordText.h"
#include "app/DpiScaling.h"
#include "app/ListText.h"
#include "app/ReachWarning.h"
#include "app/win/ScreenLayout.h"
#include "config/win/ConnectionDlg.h"
#include "config/win/JsonRpcClient.h"
#include "config/NetworkSettings.h"
#include "config/SettingsSequence.h"
#include "framework/AfxMessageBox.h"
#include "framework/Clipboard.h"
#include "framework/DataExchange.h"
#include "framework/PaintDC.h"
#include "framework/WinApp.h"
#include "res/resource.h"

#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

const wchar_t StateSection[] = L"SondarDlg";
const wchar_t StateEntry[] = L"WState";
static_assert(sizeof(RECT) == 16, "the stored window state is four 32-bit values");

struct ButtonResources {
    int control;
    int icon;
    UINT tip;
};
const ButtonResources Buttons[] = {
    {IDC_SEARCH, IDI_SEARCH, IDS_TIP_SEARCH},
    {IDC_OPEN_IN_BROWSER, IDI_BROWSER, IDS_TIP_BROWSER},
    {IDC_NETWORK_SETTINGS, IDI_SETTINGS, IDS_TIP_SETTINGS},
};

// The button icons' size at 96 DPI. The icons hold images of their own at 16,
// 24, 32 and 48 pixels, so at 144 and 192 DPI the buttons show drawn images,
// not scaled ones.
constexpr int ButtonIconSize = 16;

struct Column {
    const wchar_t* heading;
    int width;        // at 96 DPI
    bool fromDevice;  // the device's own text, copied as a spreadsheet must take it
};
const Column Columns[] = {
    {L"IP address", 100, false}, {L"MAC address", 110, false}, {L"Serial Number", 80, false},
    {L"Version", 50, false},     {L"Description", 200, true},
};

const DeviceInfo* RecordOf(const CListCtrl& list, int row)
{
    return reinterpret_cast<const DeviceInfo*>(list.GetItemData(row));
}

// The description as the thread's ANSI code page reads it; empty when it
// cannot be converted.
std::wstring DescriptionText(const char (&description)[64])
{
    wchar_t text[64 + 1] = {};
    const int length = static_cast<int>(std::strlen(description));
    if (::MultiByteToWideChar(CP_THREAD_ACP, 0, description, -1, text, length + 1) == 0)
        return L"";
    return text;
}

}  // namespace

CSondarDlg::CSondarDlg()
    : CDialog(IDD_SONDAR_DIALOG),
      m_hIcon(::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME)))
{
}

CSondarDlg::~CSondarDlg() = default;

const MessageMap* CSondarDlg::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnMessage<WM_PAINT, &CSondarDlg::OnPaint>(),
        OnMessage<WM_QUERYDRAGICON, &CSondarDlg::OnQueryDragIcon>(),
        OnMessage<WM_DESTROY, &CSondarDlg::OnDestroy>(),
        OnMessage<WM_GETMINMAXINFO, &CSondarDlg::OnGetMinMaxInfo>(),
        OnControl<IDC_SEARCH, BN_CLICKED, &CSondarDlg::OnSearch>(),
        OnControl<IDC_OPEN_IN_BROWSER, BN_CLICKED, &CSondarDlg::OnOpenInBrowser>(),
        OnControl<IDC_NETWORK_SETTINGS, BN_CLICKED, &CSondarDlg::OnNetworkSettings>(),
        OnRegisteredMessage<&UWM_ETHERNET_RECEIVE, &CSondarDlg::OnEthernetReceive>(),
        OnNotify<IDC_DEVICE_LIST, NM_DBLCLK, &CSondarDlg::OnDeviceListDblClk>(),
        OnNotify<IDC_DEVICE_LIST, LVN_ITEMCHANGED, &CSondarDlg::OnDeviceListItemChanged>(),
    };
    static const MessageMap map(CDialog::GetMessageMap(), entries);
    return &map;
}

void CSondarDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_DEVICE_LIST, m_deviceList); }

BOOL CSondarDlg::PreTranslateMessage(MSG* pMsg)
{
    m_toolTip.RelayEvent(pMsg);
    if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)) &&
        OnShortcutKey(pMsg->wParam))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// The keys of a Windows list, wherever the focus is in the window: F5
// searches again, Ctrl+A selects every row, Ctrl+C copies rows.
bool CSondarDlg::OnShortcutKey(WPARAM key)
{
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    if (key == VK_F5)
        OnSearch();
    else if (key == 'A' && control)
        SelectAllRows();
    else if (key == 'C' && control)
        CopyRowsToClipboard();
    else
        return false;
    return true;
}

// Row by row from the last, as if the user had added each to the selection:
// the buttons follow the latest change, which is then the first row, the
// one the commands act on.
void CSondarDlg::SelectAllRows()
{
    for (int row = m_deviceList.GetItemCount() - 1; row >= 0; --row)
        m_deviceList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// The selected rows, or every row when none is selected, in the order shown,
// below a line of the column headings.
void CSondarDlg::CopyRowsToClipboard()
{
    const int which = m_deviceList.GetNextItem(-1, LVNI_SELECTED) < 0 ? LVNI_ALL : LVNI_SELECTED;
    TextRow headings;
    std::vector<bool> fromDevice;
    for (const Column& column : Columns) {
        headings.push_back(column.heading);
        fromDevice.push_back(column.fromDevice);
    }
    std::vector<TextRow> rows;
    for (int row = m_deviceList.GetNextItem(-1, which); row >= 0; row = m_deviceList.GetNextItem(row, which)) {
        TextRow& texts = rows.emplace_back();
        for (int column = 0; column < int(std::size(Columns)); ++column)
            texts.push_back(m_deviceList.GetItemText(row, column));
    }
    // Long enough for a program that reads the clipboard after each change,
    // short enough not to be noticed.
    constexpr DWORD ClipboardWaitMs = 200;
    SetClipboardText(m_hWnd, TabSeparatedText(headings, rows, fromDevice), ClipboardWaitMs);
}

BOOL CSondarDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetWindowRect(&m_rcInitial);
    SetCaptionFromFileVersion();

    const int dpi = SystemDpi();
    SetIcons();
    // Each button icon is loaded at one size only, so a shared image is the
    // one of the size asked for.
    const int iconSize = ScaleForDpi(ButtonIconSize, dpi);
    for (const ButtonResources& button : Buttons) {
        if (CWnd* control = GetDlgItem(button.control)) {
            const HANDLE icon = ::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(button.icon), IMAGE_ICON,
                                             iconSize, iconSize, LR_SHARED);
            control->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        }
    }
    if (m_toolTip.Create(this, WS_POPUP | TTS_BALLOON | TTS_ALWAYSTIP)) {
        for (const ButtonResources& button : Buttons) {
            if (CWnd* control = GetDlgItem(button.control))
                m_toolTip.AddTool(control, button.tip);
        }
        m_toolTip.Activate(TRUE);
    }

    m_deviceList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < int(std::size(Columns)); ++i)
        m_deviceList.InsertColumn(i, Columns[i].heading, LVCFMT_LEFT, ScaleForDpi(Columns[i].width, dpi));

    RestoreWindowRect();
    CreateEthernetPorts();
    BroadcastDiscoveryRequest();
    return TRUE;
}

// The template's caption is the format: "Sondar (version %d.%d.%d.%d)".
void CSondarDlg::SetCaptionFromFileVersion()
{
    wchar_t path[260] = {};
    ::GetModuleFileNameW(nullptr, path, 260);
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return;
    std::unique_ptr<BYTE[]> block(new BYTE[size]);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (!::GetFileVersionInfoW(path, 0, size, block.get()) ||
        !::VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &infoLength) || !info)
        return;
    std::wstring format;
    GetWindowText(format);
    wchar_t caption[256];
    std::swprintf(caption, std::size(caption), format.c_str(), HIWORD(info->dwFileVersionMS),
                  LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    SetWindowText(caption);
}

// m_hIcon has the system's large icon size (LoadIconW); the small one is
// loaded on its own, unshared: a shared request would give back m_hIcon.
void CSondarDlg::SetIcons()
{
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    m_smallIcon.reset(static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                      IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                      ::GetSystemMetrics(SM_CYSMICON), 0)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon ? m_smallIcon.get() : m_hIcon));
}

// A rectangle whose caption lies on no screen (a monitor unplugged since) is
// not used: the window stays where the template puts it.
void CSondarDlg::RestoreWindowRect()
{
    BYTE* data = nullptr;
    UINT bytes = 0;
    if (!AfxGetApp()->GetProfileBinary(StateSection, StateEntry, &data, &bytes))
        return;
    std::unique_ptr<BYTE[]> owned(data);
    if (bytes != sizeof(RECT))
        return;
    RECT rect;
    std::memcpy(&rect, data, sizeof rect);
    if (!IsCaptionOnScreen(rect))
        return;
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_SHOWWINDOW);
}

void CSondarDlg::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    lpMMI->ptMinTrackSize.x = m_rcInitial.right - m_rcInitial.left;
    lpMMI->ptMinTrackSize.y = m_rcInitial.bottom - m_rcInitial.top;
    lpMMI->ptMaxTrackSize.x = 0xFFFF;
    lpMMI->ptMaxTrackSize.y = 0xFFFF;
    Default();
}

void CSondarDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CSondarDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CSondarDlg::OnDestroy()
{
    RECT rect = NormalWindowRect(m_hWnd);
    AfxGetApp()->WriteProfileBinary(StateSection, StateEntry, reinterpret_cast<LPBYTE>(&rect), sizeof rect);
    ClearDeviceList();
    DeleteEthernetPorts();
    CDialog::OnDestroy();
}

void CSondarDlg::OnSearch()
{
    ClearDeviceList();
    DeleteEthernetPorts();
    CreateEthernetPorts();
    BroadcastDiscoveryRequest();
}

void CSondarDlg::OnOpenInBrowser()
{
    const int row = m_deviceList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const std::wstring url = DeviceUrl(RecordOf(m_deviceList, row)->ipAddress);
    ::ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CSondarDlg::OnEthernetReceive(WPARAM, LPARAM lParam)
{
    const DeviceInfo& received = *reinterpret_cast<const DeviceInfo*>(lParam);
    // The duplicate check asks the device table beside the list instead of
    // reading each row's record back from the list control: a message per
    // row would make a burst of a thousand answers quadratic. The rows and
    // their records are exactly what reading them back would give.
    if (m_listedDevices.IsListed(received))
        return 1;
    // Answers come in bursts: the list draws the new rows together.
    m_deviceList.DeferRedraw();
    const int row = m_deviceList.InsertItem(LVIF_TEXT, m_deviceList.GetItemCount(), L"", 0, 0, 0, 0);
    if (row < 0)
        return 1;
    m_listedDevices.Add(received);
    // Only rows count for the reach: a shared address names other rows, and
    // a listed MAC address answering from another address, which the list
    // drops, shares nothing.
    m_reach.Heard(received);
    auto* record = new DeviceInfo(received);
    m_deviceList.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
    m_deviceList.SetItemText(row, 0, AddressText(record->ipAddress).c_str());
    m_deviceList.SetItemText(row, 1, MacAddressText(*record).c_str());
    m_deviceList.SetItemText(row, 2, SerialNumberText(*record).c_str());
    m_deviceList.SetItemText(row, 3, VersionText(*record).c_str());
    m_deviceList.SetItemText(row, 4, DescriptionText(record->description).c_str());
    return 1;
}

void CSondarDlg::OnDeviceListItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // Changes of a row's data or texts, made while a row is added, do not count.
    if (!(change->uChanged & LVIF_STATE))
        return;
    // A row whose record is not set yet reads as no configurable device.
    const auto* record = reinterpret_cast<const DeviceInfo*>(change->lParam);
    const DeviceButtons buttons =
        ButtonsAfterStateChange((change->uNewState & LVIS_SELECTED) != 0, record ? record->version : 0);
    if (CWnd* open = GetDlgItem(IDC_OPEN_IN_BROWSER))
        open->EnableWindow(buttons.openInBrowser);
    if (CWnd* settings = GetDlgItem(IDC_NETWORK_SETTINGS))
        settings->EnableWindow(buttons.networkSettings);
}

void CSondarDlg::OnDeviceListDblClk(NMHDR*, LRESULT* pResult)
{
    OnNetworkSettings();
    *pResult = 0;
}

// A device that may not be the one reached (ConfirmReach) is asked about
// first. Past that no message is shown on any path: an unreachable device
// or a missing value reads as 0, and a refusal by the device only stops the
// reboot.
void CSondarDlg::OnNetworkSettings()
{
    const int row = m_deviceList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // A copy of the row's record: the command runs nested message loops, and
    // it must not depend on the row staying put while they run.
    const DeviceInfo device = *RecordOf(m_deviceList, row);
    if (!IsConfigurable(device.version) || !ConfirmReach(device))
        return;

    // The edit step is the settings dialog. What it returns is written back
    // whether or not anything changed, all three addresses in both modes.
    RunSettingsSequence(SendJsonRequest, device.ipAddress, [this](const SettingsRead& read) {
        CConnectionDlg dlg(this);
        dlg.m_nAddressSource = AddressSourceFromMode(read.config.inet_ipmode);
        dlg.m_dwAddress = ToDialogValue(NetworkValueOf(read.config.inet_address));
        dlg.m_dwNetmask = ToDialogValue(NetworkValueOf(read.config.inet_netmask));
        dlg.m_dwGateway = ToDialogValue(NetworkValueOf(read.config.inet_gateway));
        std::optional<NetworkConfig> written;
        if (dlg.DoModal() == IDOK)
            written = NetworkConfigOf(ModeFromAddressSource(dlg.m_nAddressSource), FromDialogValue(dlg.m_dwAddress),
                                      FromDialogValue(dlg.m_dwNetmask), FromDialogValue(dlg.m_dwGateway));
        return written;
    });
}

// "No" is the default: Enter pressed without reading sends nothing.
bool CSondarDlg::ConfirmReach(const DeviceInfo& device)
{
    const std::wstring warning = ReachWarningText(device, m_reach);
    return warning.empty() || AfxMessageBox(warning.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void CSondarDlg::ClearDeviceList()
{
    const int count = m_deviceList.GetItemCount();
    for (int row = 0; row < count; ++row)
        delete RecordOf(m_deviceList, row);
    // A search usually follows: the emptied list is drawn with its first answers.
    m_deviceList.DeferRedraw();
    m_deviceList.DeleteAllItems();
    m_listedDevices.Clear();
    m_reach.ClearAnswers();
}

void CSondarDlg::CreateEthernetPorts() { m_reach = DeviceReach(::CreateEthernetPorts(m_ports, this)); }

void CSondarDlg::BroadcastDiscoveryRequest() { ::BroadcastDiscoveryRequest(m_ports); }

void CSondarDlg::DeleteEthernetPorts() { ::DeleteEthernetPorts(m_ports); }
