// CIPAddressCtrl: an IP address control (SysIPAddress32) bound to a dialog's
// control (DDX_Control); its address is exchanged with DDX_IPAddress.
#pragma once

#include "framework/Wnd.h"

class CIPAddressCtrl : public CWnd {};
