/*
 * Closing and moving both go through Release, which empties the handle, so two handles never close
 * one socket.
 */
#include "net/SocketHandle.h"

#include "net/SocketClose.h"

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
    // Moving onto itself would otherwise close the socket.
    if (this != &other) {
        Close();
        m_socket = other.Release();
    }
    return *this;
}

void SocketHandle::Close()
{
    if (IsOpen())
        CloseKeepingLastError(Release());
}

NativeSocket SocketHandle::Release()
{
    const NativeSocket socket = m_socket;
    m_socket = NoSocket;
    return socket;
}
