// CConnectionDlg: "Local Area Connection Properties", where the user chooses
// between an automatic and a fixed IP address and edits the address, subnet
// mask and default gateway. The caller writes the members before DoModal and
// reads them after IDOK; addresses are host order, first octet on top.
#pragma once

#include "framework/Dialog.h"
#include "framework/IPAddressCtrl.h"

class CConnectionDlg : public CDialog {
public:
    explicit CConnectionDlg(CWnd* pParent = nullptr);
    ~CConnectionDlg() override;

    int m_nAddressSource = 0;  // 0 automatic (1014), 1 fixed (1015), -1 neither
    CIPAddressCtrl m_ipAddress;
    CIPAddressCtrl m_ipNetmask;
    CIPAddressCtrl m_ipGateway;
    DWORD m_dwAddress = 0;
    DWORD m_dwNetmask = 0;
    DWORD m_dwGateway = 0;

protected:
    const MessageMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnAddressSourceClicked();

private:
    // The address controls take input only while the fixed address is chosen;
    // their values stay in them either way.
    void EnableAddressControls();
};
