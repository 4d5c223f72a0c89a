/*
 * Accepts version 1.1 only, and registers a single cleanup at exit however often the start
 * succeeds.
 */
#include "framework/AfxSocket.h"

#include <cstdlib>

namespace {
void CleanUpSockets() { ::WSACleanup(); }
}

BOOL AfxSocketInit(WSADATA* lpwsaData)
{
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return FALSE;
    // WSAStartup can succeed with another version than the one asked for; that start is undone
    // here.
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        ::WSACleanup();
        return FALSE;
    }
    if (lpwsaData)
        *lpwsaData = data;
    static const bool cleanupRegistered = std::atexit(&CleanUpSockets) == 0;
    (void)cleanupRegistered;
    return TRUE;
}
