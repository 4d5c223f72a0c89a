// Linux: POSIX sockets, poll, and SO_BINDTODEVICE for the interface.
#include "engine/Socket.h"
#include "engine/SocketPlatform.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// POSIX sockets need no start-up or clean-up of a library.
SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

// Read it straight after the failed call: a later library call may overwrite errno.
int LastSocketError() { return errno; }

std::string SocketErrorText(int error) { return std::strerror(error); }

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// The socket never blocks, so callers wait with the poll functions below, and it is not inherited
// across exec. On failure the handle holds -1 and errno tells why.
SocketHandle OpenSocket(SocketKind kind)
{
    const int type = kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM;
    return SocketHandle(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// Appends to `ready` the indexes into `sockets`, without clearing what it already holds. Returns
// poll's result: the number of sockets with events, 0 on timeout, -1 on error.
int PollSockets(const std::vector<NativeSocket>& sockets, int timeoutMs, std::vector<std::size_t>& ready)
{
    std::vector<pollfd> entries(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i)
        entries[i] = {sockets[i], POLLIN, 0};
    const int result = ::poll(entries.data(), static_cast<nfds_t>(entries.size()), timeoutMs);
    for (std::size_t i = 0; result > 0 && i < entries.size(); ++i) {
        // An error pending on a datagram socket shows as readable too: the
        // read then takes it off.
        if (entries[i].revents & (POLLIN | POLLERR))
            ready.push_back(i);
    }
    return result;
}

// A positive result can also mean an error or a hang-up, which poll reports unasked; the next call
// on the socket shows which.
int PollSocket(const SocketHandle& socket, Readiness readiness, int timeoutMs)
{
    pollfd entry = {socket, static_cast<short>(readiness == Readiness::Read ? POLLIN : POLLOUT), 0};
    return ::poll(&entry, 1, timeoutMs);
}

// A socket turns writable when its connect ends, whether it succeeded or failed;
// PendingSocketError tells the two apart.
int WaitConnected(const SocketHandle& socket, int timeoutMs) { return PollSocket(socket, Readiness::Write, timeoutMs); }

// Reading SO_ERROR also clears it, so a second call does not repeat the error. 0 means none, -1
// that the query itself failed.
int PendingSocketError(const SocketHandle& socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : -1;
}

bool IsInProgress(int error) { return error == EINPROGRESS; }
bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool IsRefused(int error) { return error == ECONNREFUSED; }
bool IsInterrupted(int error) { return error == EINTR; }
void SetLastSocketError(int error) { errno = error; }

// May send fewer than `size` bytes; the caller has to go on from the count returned.
long SendSome(const SocketHandle& socket, const char* data, std::size_t size)
{
    // A closed peer gives an error, not SIGPIPE.
    return static_cast<long>(::send(socket, data, size, MSG_NOSIGNAL));
}

// 0 means that the peer closed its side of a stream; -1 with IsWouldBlock means that nothing has
// arrived yet.
long ReceiveSome(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    return static_cast<long>(::recv(socket, buffer, capacity, 0));
}

// In network byte order. 0 stands for a failure and also for a socket not bound to a particular
// address.
uint32_t BoundAddress(const SocketHandle& socket)
{
    sockaddr_in name = {};
    socklen_t length = sizeof name;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&name), &length) != 0 || name.sin_family != AF_INET)
        return 0;
    return name.sin_addr.s_addr;
}

// An empty name removes the binding instead of setting one.
bool LeaveByInterface(const SocketHandle& socket, const std::string& name)
{
    return ::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), static_cast<socklen_t>(name.size())) == 0;
}
