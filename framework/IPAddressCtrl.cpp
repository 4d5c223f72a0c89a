/*
 * Exchanges the address with the control as one packed DWORD; GetAddress returns how many fields
 * are filled in.
 */
#include "framework/IPAddressCtrl.h"

#include <commctrl.h>

void CIPAddressCtrl::SetAddress(DWORD dwAddress) { ::SendMessageW(m_hWnd, IPM_SETADDRESS, 0, dwAddress); }

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const
{
    dwAddress = 0;
    return static_cast<int>(::SendMessageW(m_hWnd, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
}
