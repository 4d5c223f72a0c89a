#include "net/SocketHandle.h"

#ifdef _WIN32
#include <winsock2.h>

#include <type_traits>

static_assert(std::is_same<NativeSocket, SOCKET>::value && NoSocket == INVALID_SOCKET,
              "NativeSocket is the Windows SOCKET");
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
void CloseKeepingLastError(NativeSocket socket)
{
    const int error = ::WSAGetLastError();
    ::closesocket(socket);
    ::WSASetLastError(error);
}
#else
void CloseKeepingLastError(NativeSocket socket)
{
    const int error = errno;
    ::close(socket);
    errno = error;
}
#endif

}  // namespace

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept
{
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
