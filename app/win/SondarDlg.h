// CSondarDlg: the main window. A resizable dialog with the device list and
// three buttons: search again, open the selected device's web page, and the
// selected device's network settings. It owns the discovery ports of the
// current search and, through the list rows, one record per listed device.
#pragma once

#include "discovery/DeviceReach.h"
#include "discovery/DeviceTable.h"
#include "discovery/win/EthernetPorts.h"
#include "framework/Dialog.h"
#include "framework/ListCtrl.h"
#include "framework/ToolTipCtrl.h"
#include "framework/UniqueIcon.h"

class CSondarDlg : public CDialog {
public:
    CSondarDlg();
    ~CSondarDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    void OnSearch();
    void OnOpenInBrowser();

    // The device list.
    LRESULT OnEthernetReceive(WPARAM wParam, LPARAM lParam);
    void OnDeviceListItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void ClearDeviceList();

    // The network settings of the selected device: read, edit, write, reboot.
    void OnNetworkSettings();
    void OnDeviceListDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    // True when the device's reach is direct, or the user chose to go on
    // after the warning about it.
    bool ConfirmReach(const DeviceInfo& device);

    // The discovery ports of the current search.
    void CreateEthernetPorts();
    void BroadcastDiscoveryRequest();
    void DeleteEthernetPorts();

private:
    void SetCaptionFromFileVersion();
    void SetIcons();
    void RestoreWindowRect();

    // F5, Ctrl+A and Ctrl+C; false for any other key.
    bool OnShortcutKey(WPARAM key);
    void SelectAllRows();
    void CopyRowsToClipboard();

    HICON m_hIcon;
    UniqueIcon m_smallIcon;
    RECT m_rcInitial = {};
    CToolTipCtrl m_toolTip;
    CListCtrl m_deviceList;
    EthernetPortList m_ports{10};
    // The listed devices in row order, for the duplicate check (see
    // OnEthernetReceive). Each row still owns a copy of its record.
    DeviceTable m_listedDevices;
    // The reach of the listed rows: the local networks of the current
    // search's ports, and the address of every row.
    DeviceReach m_reach;
};
