// Closes one socket of the system, leaving the thread's last socket error
// (errno on POSIX, WSAGetLastError on Windows) as it was.
#pragma once

#include "net/SocketHandle.h"

void CloseKeepingLastError(NativeSocket socket);
