/*
 * Passes a socket between handles so that only one of them closes it; Release empties a handle
 * without closing.
 */
#include "framework/SocketHandle.h"

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    // Moving onto itself would otherwise close the socket being kept.
    if (this != &other) {
        Close();
        m_socket = other.Release();
    }
    return *this;
}

void SocketHandle::Close()
{
    if (m_socket == INVALID_SOCKET)
        return;
    const int error = ::WSAGetLastError();
    ::closesocket(Release());
    ::WSASetLastError(error);
}

SOCKET SocketHandle::Release()
{
    const SOCKET socket = m_socket;
    m_socket = INVALID_SOCKET;
    return socket;
}
