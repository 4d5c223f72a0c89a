// Windows: one socket bound to each local address and port 23, as the
// window's discovery ports; it receives the unicast and the broadcast
// answers that reach its address, so the bound address is the local one.
#include "engine/DiscoveryPorts.h"

#include "discovery/DiscoveryProtocol.h"
#include "net/SocketAddress.h"
#include "net/win/DiscoveryReceiveBuffer.h"
#include "net/win/LocalAddressTable.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>

namespace {

// Winsock takes the value as const char*, hence the cast.
template <typename T>
bool SetOption(const SocketHandle& socket, int name, const T& value)
{
    return ::setsockopt(socket, SOL_SOCKET, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace

std::vector<LocalNetwork> LocalNetworks() { return DiscoveryNetworks(); }

// Opens one port per address and goes on after a failure, so the result lists just the addresses
// that got no port.
std::vector<PortFailure> DiscoveryPorts::Open(const std::vector<uint32_t>& addresses)
{
    std::vector<PortFailure> failures;
    for (const uint32_t address : addresses) {
        Port port;
        port.socket = OpenSocket(SocketKind::Datagram);
        const sockaddr_in local = Ipv4SocketAddress(address, DISCOVERY_PORT);
        const int enable = 1;
        // The tests stop at the first step that fails, so the error read below belongs to that
        // step.
        if (!port.socket.IsOpen() || !SetOption(port.socket, SO_BROADCAST, enable) ||
            ::bind(port.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            failures.push_back({address, ::WSAGetLastError()});
            continue;
        }
        // The result is ignored: with the size refused, the port still works with the buffer it
        // has.
        SetOption(port.socket, SO_RCVBUF, DiscoveryReceiveBufferBytes);
        // Each port gets exactly one address here; the front() calls in the methods below rely on
        // it.
        port.addresses.push_back(address);
        m_ports.push_back(std::move(port));
    }
    return failures;
}

// Sends the request once from each port. The socket's bound address becomes the source, so nothing
// has to be set per datagram, and a failed port does not keep the others from sending.
std::vector<PortFailure> DiscoveryPorts::Broadcast()
{
    std::vector<PortFailure> failures;
    const sockaddr_in broadcast = Ipv4SocketAddress(htonl(INADDR_BROADCAST), DISCOVERY_PORT);
    for (const Port& port : m_ports) {
        // SOCKET_ERROR (-1) becomes a huge unsigned value in this comparison, so it differs from
        // the size as well.
        if (::sendto(port.socket, reinterpret_cast<const char*>(DiscoveryRequest), sizeof DiscoveryRequest, 0,
                     reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast) != sizeof DiscoveryRequest)
            failures.push_back({port.addresses.front(), ::WSAGetLastError()});
    }
    return failures;
}

// Returns 0, the Winsock error of the send, or NoDiscoveryPort when no open port is bound to
// `local`.
int DiscoveryPorts::Unicast(uint32_t local, uint32_t address)
{
    const sockaddr_in destination = Ipv4SocketAddress(address, DISCOVERY_PORT);
    for (const Port& port : m_ports) {
        if (port.addresses.front() != local)
            continue;
        if (::sendto(port.socket, reinterpret_cast<const char*>(DiscoveryRequest), sizeof DiscoveryRequest, 0,
                     reinterpret_cast<const sockaddr*>(&destination), sizeof destination) != sizeof DiscoveryRequest)
            return ::WSAGetLastError();
        return 0;
    }
    return NoDiscoveryPort;
}

void DiscoveryPorts::ReadWaiting(const Port& port, const std::function<void(const Datagram&)>& onDatagram)
{
    // The limit also counts failed reads, so neither a flood of datagrams nor a run of errors can
    // hold the caller here; what is left waits for the next call.
    for (int read = 0; read < MaxReadsPerWait; ++read) {
        char buffer[256];
        sockaddr_in source = {};
        int sourceLength = sizeof source;
        const int received = ::recvfrom(port.socket, buffer, sizeof buffer, 0,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received == SOCKET_ERROR) {
            // The queue is empty, which is the normal end of the loop.
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                return;
            continue;  // longer than any answer, or an error left by an earlier send
        }
        // The bytes lie in this pass's buffer, so a callback that needs them later has to copy
        // them.
        onDatagram({reinterpret_cast<const uint8_t*>(buffer), received, source.sin_addr.s_addr,
                    port.addresses.front()});
    }
}

// SendARP may have to ask the network and blocks until it has an answer or gives up. On failure
// macAddress is left untouched.
bool DiscoveryPorts::ResolveMac(uint32_t ipAddress, uint8_t (&macAddress)[6])
{
    // Two ULONGs give 8 aligned bytes, room for the 6 of a MAC address. `length` goes in as the
    // room offered and comes back as the bytes written, so fewer than 6 is no full address.
    ULONG mac[2] = {};
    ULONG length = 6;
    if (::SendARP(ipAddress, 0, mac, &length) != NO_ERROR || length < 6)
        return false;
    std::memcpy(macAddress, mac, 6);
    return true;
}

std::string DiscoveryPorts::OpenFailureText(int error) { return SocketErrorText(error); }
