/*
 * Moves the address choice and the three addresses between the dialog's members and its controls,
 * and enables the address controls to suit the choice. DoDataExchange serves both directions:
 * UpdateData(FALSE) fills the controls and UpdateData(TRUE) reads them back.
 */
#include "config/win/ConnectionDlg.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

CConnectionDlg::CConnectionDlg(CWnd* pParent) : CDialog(IDD_CONNECTION_DIALOG, pParent) {}

CConnectionDlg::~CConnectionDlg() = default;

const MessageMap* CConnectionDlg::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnControl<IDC_OBTAIN_AUTOMATICALLY, BN_CLICKED, &CConnectionDlg::OnAddressSourceClicked>(),
        OnControl<IDC_USE_FOLLOWING, BN_CLICKED, &CConnectionDlg::OnAddressSourceClicked>(),
    };
    // Static, like the entries, because the caller gets a pointer to it; the base class's map is
    // chained in.
    static const MessageMap map(CDialog::GetMessageMap(), entries);
    return &map;
}

void CConnectionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_OBTAIN_AUTOMATICALLY, m_nAddressSource);
    // EnableAddressControls works through these members, so an exchange has to run before it is
    // called.
    DDX_Control(pDX, IDC_IP_ADDRESS, m_ipAddress);
    DDX_Control(pDX, IDC_IP_NETMASK, m_ipNetmask);
    DDX_Control(pDX, IDC_IP_GATEWAY, m_ipGateway);
    DDX_IPAddress(pDX, IDC_IP_ADDRESS, m_dwAddress);
    DDX_IPAddress(pDX, IDC_IP_NETMASK, m_dwNetmask);
    DDX_IPAddress(pDX, IDC_IP_GATEWAY, m_dwGateway);
}

BOOL CConnectionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    EnableAddressControls();
    return TRUE;
}

void CConnectionDlg::OnAddressSourceClicked()
{
    // Fetches the new radio position first, since EnableAddressControls decides by
    // m_nAddressSource.
    UpdateData(TRUE);
    EnableAddressControls();
}

void CConnectionDlg::OnOK()
{
    // Reads the controls before the base class ends the dialog, so the caller finds the final
    // values in the members.
    UpdateData(TRUE);
    CDialog::OnOK();
}

void CConnectionDlg::EnableAddressControls()
{
    const BOOL enable = m_nAddressSource != 0;
    m_ipAddress.EnableWindow(enable);
    m_ipNetmask.EnableWindow(enable);
    m_ipGateway.EnableWindow(enable);
}
