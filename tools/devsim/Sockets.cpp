/*
 * Opens non-blocking IPv4 UDP sockets and TCP listeners, bound and ready for an event loop. A
 * failing step puts its reason in error and returns an empty Fd, so callers test Valid() before
 * use.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "ValueText.h"

namespace devsim {

namespace {

constexpr int ListenBacklog = 64;

bool SetFlag(int fd, int level, int name)
{
    const int on = 1;
    return ::setsockopt(fd, level, name, &on, sizeof on) == 0;
}

// Takes ip and port in host byte order; ip 0 binds to all local addresses.
bool Bind(int fd, uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Reads errno, so it must run before another call can overwrite it.
std::string Failure(const char* what, uint32_t ip, uint16_t port)
{
    return std::string(what) + " " + FormatIPv4(ip) + ":" + std::to_string(port) + ": " + std::strerror(errno);
}

}  // namespace

Fd OpenUdpSocket(uint32_t ip, uint16_t port, int receiveBuffer, std::string& error)
{
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        error = Failure("udp socket for", ip, port);
        return Fd();
    }
    // SO_REUSEADDR has to precede the bind, so that the wildcard socket and the per-device ones
    // can share a port. SO_BROADCAST permits sending to broadcast addresses, and IP_PKTINFO makes
    // recvmsg report the address a datagram was sent to.
    if (!SetFlag(socket.Get(), SOL_SOCKET, SO_REUSEADDR) || !SetFlag(socket.Get(), SOL_SOCKET, SO_BROADCAST) ||
        !SetFlag(socket.Get(), IPPROTO_IP, IP_PKTINFO)) {
        error = Failure("udp socket options for", ip, port);
        return Fd();
    }
    // Zero keeps the system's default size.
    if (receiveBuffer > 0) {
        // Beyond rmem_max only root may go; fall back to the ordinary call.
        if (::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0)
            ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (!Bind(socket.Get(), ip, port)) {
        error = Failure("cannot bind udp", ip, port);
        return Fd();
    }
    return socket;
}

Fd OpenTcpListener(uint32_t ip, uint16_t port, std::string& error)
{
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // SO_REUSEADDR lets a restarted device listen again while old connections on the port are
    // still in TIME_WAIT.
    if (!socket.Valid() || !SetFlag(socket.Get(), SOL_SOCKET, SO_REUSEADDR)) {
        error = Failure("tcp socket for", ip, port);
        return Fd();
    }
    if (!Bind(socket.Get(), ip, port) || ::listen(socket.Get(), ListenBacklog) != 0) {
        error = Failure("cannot listen on tcp", ip, port);
        return Fd();
    }
    return socket;
}

}  // namespace devsim
