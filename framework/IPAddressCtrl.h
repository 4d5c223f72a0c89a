// CIPAddressCtrl: an IP address control (SysIPAddress32) bound to a dialog's
// control (DDX_Control). Addresses are in host byte order.
#pragma once

#include "framework/Wnd.h"

#include <windows.h>

class CIPAddressCtrl : public CWnd {
public:
    void SetAddress(DWORD dwAddress);
    // The address, blank fields as 0; returns how many fields are not blank.
    int GetAddress(DWORD& dwAddress) const;
};
