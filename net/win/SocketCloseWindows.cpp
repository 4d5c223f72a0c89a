/*
 * Restores the thread's Winsock error after closesocket, and checks at compile time that
 * NativeSocket can stand for SOCKET.
 */
#include "net/SocketClose.h"

#include <winsock2.h>

#include <type_traits>

static_assert(std::is_same<NativeSocket, SOCKET>::value && NoSocket == INVALID_SOCKET,
              "NativeSocket is the Windows SOCKET");

void CloseKeepingLastError(NativeSocket socket)
{
    const int error = ::WSAGetLastError();
    ::closesocket(socket);
    ::WSASetLastError(error);
}
