// Start-up of Windows Sockets for the program.
#pragma once

#include <winsock2.h>

// Starts Windows Sockets 1.1 (cleaned up when the process exits). TRUE when
// it is available and started; lpwsaData, when given, receives its details.
BOOL AfxSocketInit(WSADATA* lpwsaData = nullptr);
