// Linux: a datagram socket bound to a unicast address receives no
// broadcasts, so each interface gets one socket bound to 0.0.0.0:23 and to
// the interface (SO_BINDTODEVICE). The request goes out from each of the
// interface's chosen addresses (IP_PKTINFO sets the source), and IP_PKTINFO
// tells for every answer, unicast or broadcast, the local address it came to.
#include "engine/DiscoveryPorts.h"

#include "engine/linux/Interfaces.h"
#include "engine/linux/NeighbourTable.h"
#include "discovery/DiscoveryProtocol.h"
#include "net/SocketAddress.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

template <typename T>
bool SetOption(const SocketHandle& socket, int level, int name, const T& value)
{
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}

// One interface's socket; 0 or the error of the step that failed.
int OpenInterfaceSocket(SocketHandle& socket, const std::string& interfaceName)
{
    socket = OpenSocket(SocketKind::Datagram);
    if (!socket.IsOpen())
        return errno;
    const int enable = 1;
    const sockaddr_in local = Ipv4SocketAddress(htonl(INADDR_ANY), DISCOVERY_PORT);
    if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(),
                     static_cast<socklen_t>(interfaceName.size())) != 0 ||
        !SetOption(socket, SOL_SOCKET, SO_BROADCAST, enable) || !SetOption(socket, IPPROTO_IP, IP_PKTINFO, enable) ||
        ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        socket.Close();
        return error;
    }
    // Beyond the system's limit when allowed (root), else up to it.
    if (!SetOption(socket, SOL_SOCKET, SO_RCVBUFFORCE, LinuxDiscoveryReceiveBufferBytes))
        SetOption(socket, SOL_SOCKET, SO_RCVBUF, LinuxDiscoveryReceiveBufferBytes);
    return 0;
}

// One datagram to or from `peer`, with room for the IP_PKTINFO that says
// which local address it goes from or came to. It points into itself, so it
// stays where it was made.
struct PacketMessage {
    PacketMessage(sockaddr_in& peer, void* bytes, std::size_t size) : data{bytes, size}
    {
        header.msg_name = &peer;
        header.msg_namelen = sizeof peer;
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    PacketMessage(const PacketMessage&) = delete;
    PacketMessage& operator=(const PacketMessage&) = delete;

    msghdr header = {};
    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
};

}  // namespace

std::vector<LocalNetwork> LocalNetworks()
{
    std::vector<LocalNetwork> result;
    for (const InterfaceAddress& entry : InterfaceAddresses())
        result.push_back(entry.network);
    return result;
}

std::vector<PortFailure> DiscoveryPorts::Open(const std::vector<uint32_t>& addresses)
{
    const std::vector<InterfaceAddress> known = InterfaceAddresses();
    std::vector<PortFailure> failures;
    std::vector<std::string> names;  // of m_ports, in order
    for (const uint32_t address : addresses) {
        std::string name;
        for (const InterfaceAddress& entry : known) {
            if (entry.network.address == address)
                name = entry.interfaceName;
        }
        if (name.empty()) {
            failures.push_back({address, EADDRNOTAVAIL});
            continue;
        }
        std::size_t index = 0;
        while (index < names.size() && names[index] != name)
            ++index;
        if (index == names.size()) {
            Port port;
            if (const int error = OpenInterfaceSocket(port.socket, name)) {
                failures.push_back({address, error});
                continue;
            }
            port.interfaceIndex = ::if_nametoindex(name.c_str());
            m_ports.push_back(std::move(port));
            names.push_back(name);
        }
        m_ports[index].addresses.push_back(address);
    }
    return failures;
}

namespace {

// The request to `destination` from `local` (and, when not 0, out of the
// interface `interfaceIndex`): 0 or the error.
int SendRequest(const SocketHandle& socket, sockaddr_in destination, uint32_t local, unsigned interfaceIndex)
{
    PacketMessage message(destination, const_cast<uint8_t*>(DiscoveryRequest), sizeof DiscoveryRequest);
    cmsghdr* header = CMSG_FIRSTHDR(&message.header);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo from = {};
    from.ipi_ifindex = static_cast<int>(interfaceIndex);
    from.ipi_spec_dst.s_addr = local;
    std::memcpy(CMSG_DATA(header), &from, sizeof from);
    return ::sendmsg(socket, &message.header, 0) == sizeof DiscoveryRequest ? 0 : errno;
}

}  // namespace

std::vector<PortFailure> DiscoveryPorts::Broadcast()
{
    std::vector<PortFailure> failures;
    const sockaddr_in broadcast = Ipv4SocketAddress(htonl(INADDR_BROADCAST), DISCOVERY_PORT);
    for (const Port& port : m_ports) {
        for (const uint32_t address : port.addresses) {
            if (const int error = SendRequest(port.socket, broadcast, address, port.interfaceIndex))
                failures.push_back({address, error});
        }
    }
    return failures;
}

int DiscoveryPorts::Unicast(uint32_t local, uint32_t address)
{
    for (const Port& port : m_ports) {
        // The socket is bound to the interface: the route there picks the
        // next hop, a router for an address behind one.
        if (std::find(port.addresses.begin(), port.addresses.end(), local) != port.addresses.end())
            return SendRequest(port.socket, Ipv4SocketAddress(address, DISCOVERY_PORT), local, 0);
    }
    return NoDiscoveryPort;
}

void DiscoveryPorts::ReadWaiting(const Port& port, const std::function<void(const Datagram&)>& onDatagram)
{
    for (int read = 0; read < MaxReadsPerWait; ++read) {
        uint8_t buffer[256];
        sockaddr_in source = {};
        PacketMessage message(source, buffer, sizeof buffer);
        const ssize_t received = ::recvmsg(port.socket, &message.header, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue;  // an error queued by an earlier send; the socket goes on
        }
        if (message.header.msg_flags & MSG_TRUNC)
            continue;  // longer than any answer: dropped, as a failed receive
        uint32_t local = port.addresses.front();
        for (cmsghdr* header = CMSG_FIRSTHDR(&message.header); header; header = CMSG_NXTHDR(&message.header, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                local = info.ipi_spec_dst.s_addr;
            }
        }
        onDatagram({buffer, static_cast<int>(received), source.sin_addr.s_addr, local});
    }
}

bool DiscoveryPorts::ResolveMac(uint32_t ipAddress, uint8_t (&macAddress)[6])
{
    const std::optional<MacAddress> mac = NeighbourMac(ipAddress);
    if (mac)
        std::copy(mac->begin(), mac->end(), macAddress);
    return mac.has_value();
}

std::string DiscoveryPorts::OpenFailureText(int error)
{
    if (IsPermissionError(error))
        return "binding port 23 needs root or CAP_NET_BIND_SERVICE";
    return SocketErrorText(error);
}
