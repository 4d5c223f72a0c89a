#include "Simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "HttpPage.h"
#include "NetworkInterfaces.h"
#include "RestartSettings.h"
#include "RpcHandler.h"
#include "Sockets.h"
#include "ValueText.h"

namespace devsim {

namespace {

constexpr uint32_t LimitedBroadcast = 0xFFFFFFFFu;
constexpr uint8_t Request[] = {0xFF, 0x04, 0x02, 0xFB};
// Room for a burst of requests and for the looped-back broadcast answers of
// a thousand devices.
constexpr int WildcardReceiveBuffer = 4 * 1024 * 1024;
constexpr int DefaultPrefixLength = 24;

Endpoint EndpointOf(const sockaddr_in& address)
{
    return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

sockaddr_in SocketAddressOf(Endpoint endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.ip);
    address.sin_port = htons(endpoint.port);
    return address;
}

// An address a device can move to: not 0.0.0.0, loopback, multicast
// or broadcast.
bool UsableDeviceAddress(uint32_t ip)
{
    const uint32_t first = ip >> 24;
    return ip != 0 && first != 0 && first != 127 && first < 224;
}

}  // namespace

Simulator::Simulator(const Options& options, std::vector<DeviceProfile> profiles, Recorder& recorder, EventLoop& loop)
    : m_options(options), m_recorder(recorder), m_loop(loop)
{
    m_devices.resize(profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) {
        Device& device = m_devices[i];
        device.profile = std::move(profiles[i]);
        device.ip = device.profile.ip;
        device.reply = EncodeDiscoveryReply(device.profile.fields, device.profile.shape);
        device.current = device.profile.settings;
    }
}

Simulator::~Simulator()
{
    m_connections.clear();
    for (size_t i = 0; i < m_devices.size(); ++i) UnwatchDevice(i);
    m_loop.Unwatch(m_wildcardWatch);
}

bool Simulator::OpenSockets(uint32_t ip, Sockets& sockets, std::string& error) const
{
    sockets.udp = OpenUdpSocket(ip, m_options.udpPort, 0, error);
    if (!sockets.udp.Valid()) return false;
    if (m_options.noTcp) return true;
    sockets.rpc = OpenTcpListener(ip, m_options.jsonPort, error);
    if (!sockets.rpc.Valid()) return false;
    if (m_options.httpPort == 0) return true;
    sockets.http = OpenTcpListener(ip, m_options.httpPort, error);
    return sockets.http.Valid();
}

bool Simulator::Start(std::string& error)
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_deviceByIp.emplace(m_devices[i].ip, i).second) {
            error = "two devices with address " + FormatIPv4(m_devices[i].ip);
            return false;
        }
    }
    m_wildcard = OpenUdpSocket(0, m_options.udpPort, WildcardReceiveBuffer, error);
    if (!m_wildcard.Valid()) return false;
    for (Device& device : m_devices) {
        if (!OpenSockets(device.ip, device.sockets, error)) return false;
    }
    const int wildcard = m_wildcard.Get();
    m_wildcardWatch = m_loop.Watch(wildcard, EPOLLIN, [this, wildcard](uint32_t) { ReceiveDatagrams(wildcard); });
    for (size_t i = 0; i < m_devices.size(); ++i) WatchDevice(i);
    return true;
}

void Simulator::WatchDevice(size_t index)
{
    Device& device = m_devices[index];
    const int udp = device.sockets.udp.Get();
    // Datagrams sent to the device's own address arrive on its socket, not
    // on the wildcard one; each datagram reaches exactly one of them.
    device.watches.push_back(m_loop.Watch(udp, EPOLLIN, [this, udp](uint32_t) { ReceiveDatagrams(udp); }));
    if (device.sockets.rpc.Valid()) {
        const int listener = device.sockets.rpc.Get();
        device.watches.push_back(m_loop.Watch(listener, EPOLLIN, [this, index, listener](uint32_t) {
            Accept(index, listener, TcpConnection::Protocol::JsonRpc);
        }));
    }
    if (device.sockets.http.Valid()) {
        const int listener = device.sockets.http.Get();
        device.watches.push_back(m_loop.Watch(listener, EPOLLIN, [this, index, listener](uint32_t) {
            Accept(index, listener, TcpConnection::Protocol::Http);
        }));
    }
}

void Simulator::UnwatchDevice(size_t index)
{
    for (const uint64_t watch : m_devices[index].watches) m_loop.Unwatch(watch);
    m_devices[index].watches.clear();
}

void Simulator::ReceiveDatagrams(int fd)
{
    uint8_t data[65536];
    for (;;) {
        sockaddr_in source{};
        iovec buffer{data, sizeof data};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &buffer;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: drained
        }
        Endpoint destination{0, m_options.udpPort};
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                destination.ip = ntohl(info.ipi_addr.s_addr);
            }
        }
        const Endpoint requester = EndpointOf(source);
        const auto size = static_cast<size_t>(received);
        m_recorder.Write(UdpReceivedRecord(requester, destination, data, size));
        if (size == sizeof Request && std::memcmp(data, Request, sizeof Request) == 0)
            AnswerRequest(requester, destination.ip);
    }
}

void Simulator::AnswerRequest(Endpoint requester, uint32_t destination)
{
    // A request sent to one device's address is that device's alone; one
    // sent to an address a device has left is nobody's; anything else (the
    // limited or a subnet broadcast) is answered by every device.
    std::vector<size_t> answering;
    const auto addressed = m_deviceByIp.find(destination);
    if (addressed != m_deviceByIp.end()) {
        answering.push_back(addressed->second);
    } else if (m_retiredAddresses.count(destination) == 0) {
        for (size_t i = 0; i < m_devices.size(); ++i) answering.push_back(i);
    }
    std::vector<size_t> speaking;
    for (const size_t index : answering)
        if (!m_devices[index].profile.discovery.silent && !m_devices[index].down && !m_devices[index].away)
            speaking.push_back(index);

    const auto now = EventLoop::Clock::now();
    for (size_t k = 0; k < speaking.size(); ++k) {
        const size_t index = speaking[k];
        const auto spreadOffset = std::chrono::microseconds(
            static_cast<int64_t>(m_options.spreadMs) * 1000 * static_cast<int64_t>(k) /
            static_cast<int64_t>(speaking.size()));
        const auto due = now + std::chrono::milliseconds(m_devices[index].profile.discovery.delayMs) + spreadOffset;
        if (due <= now) SendReply(index, requester);
        else m_loop.At(due, [this, index, requester] { SendReply(index, requester); });
    }
}

void Simulator::SendReply(size_t index, Endpoint requester)
{
    Device& device = m_devices[index];
    if (device.down || device.away) return;  // it went down or away while the answer was delayed
    const Endpoint destination =
        device.profile.discovery.broadcast ? Endpoint{LimitedBroadcast, m_options.udpPort} : requester;
    const sockaddr_in address = SocketAddressOf(destination);
    const int fd = device.sockets.udp.Get();
    for (int i = 0; i < device.profile.discovery.repeat; ++i) {
        ssize_t sent = -1;
        // A burst must not lose answers to a momentarily full send buffer,
        // so wait a little for room rather than drop.
        for (int attempt = 0; attempt < 20; ++attempt) {
            sent = ::sendto(fd, device.reply.data(), device.reply.size(), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
            if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, 50);
        }
        if (sent == static_cast<ssize_t>(device.reply.size()))
            m_recorder.Write(UdpSentRecord(device.ip, destination, device.reply));
    }
}

void Simulator::Accept(size_t index, int listener, TcpConnection::Protocol protocol)
{
    for (;;) {
        sockaddr_in peerAddress{};
        socklen_t length = sizeof peerAddress;
        Fd socket(::accept4(listener, reinterpret_cast<sockaddr*>(&peerAddress), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.Valid()) {
            if (errno == EINTR) continue;
            return;
        }
        // Answers go out as soon as they are written, even one byte at a time.
        const int on = 1;
        ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const Endpoint peer = EndpointOf(peerAddress);
        const uint64_t id = m_nextConnection++;
        TcpConnection::RequestHandler onRequest;
        if (protocol == TcpConnection::Protocol::JsonRpc)
            onRequest = [this, index, peer](const std::string& request) { return OnRpcRequest(index, peer, request); };
        else
            onRequest = [this, index](const std::string& request) { return OnHttpRequest(index, request); };
        // The connection reports its end from inside its own call; it is
        // destroyed once that call has returned.
        auto onClosed = [this, id] { m_loop.After(0, [this, id] { m_connections.erase(id); }); };
        auto connection = std::make_unique<TcpConnection>(m_loop, std::move(socket), protocol, std::move(onRequest),
                                                          std::move(onClosed));
        if (connection->Start()) m_connections.emplace(id, std::move(connection));
    }
}

TcpAnswer Simulator::OnRpcRequest(size_t index, Endpoint peer, const std::string& request)
{
    Device& device = m_devices[index];
    m_recorder.Write(TcpRecord(m_options.jsonPort, device.ip, peer, request));
    RpcOutcome outcome = HandleRpcRequest(request, device.current, device.pending, device.profile.rpc);
    if (outcome.action == RpcOutcome::Action::StoreSettings) {
        device.pending = outcome.stored;
    } else if (outcome.action == RpcOutcome::Action::Reboot && !device.restartScheduled) {
        // The request takes effect now; the restart is counted from the
        // answer, which may be delayed.
        device.restartScheduled = true;
        m_loop.After(device.profile.rpc.answerDelayMs + device.profile.rpc.rebootMs, [this, index] { Restart(index); });
    }
    // The fault and the delay change how the answer travels, not what the
    // request did.
    return TcpAnswer{std::move(outcome.answer), device.profile.rpc.fault, device.profile.rpc.answerDelayMs};
}

TcpAnswer Simulator::OnHttpRequest(size_t index, const std::string& request)
{
    Device& device = m_devices[index];
    const HttpRequestLine line = ParseHttpRequestLine(request);
    m_recorder.Write(HttpRecord(device.ip, line.path));
    return TcpAnswer{FormatHttpResponse(line, device.profile.fields), TcpFault::None};
}

// The restart moment, reboot-ms after the reboot answer.
void Simulator::Restart(size_t index)
{
    Device& device = m_devices[index];
    if (device.profile.rpc.noReturn) {
        GoDown(index);  // restartScheduled stays set: no later reboot request schedules anything
        return;
    }
    const int downMs = device.profile.restart.downMs;
    if (downMs == 0) {
        ComeBack(index);
        return;
    }
    GoAway(index);
    m_loop.After(downMs, [this, index] { ComeBack(index); });
}

// Like going down, but for down-ms only: the sockets are closed (its ports
// refuse connections) and it answers no discovery request, while its
// address stays its own (requests sent to it are answered by nobody).
// Connections accepted before stay until they end.
void Simulator::GoAway(size_t index)
{
    Device& device = m_devices[index];
    UnwatchDevice(index);
    device.sockets = Sockets{};
    device.away = true;
    m_recorder.Write(AwayRecord(device.ip, device.profile.restart.downMs));
}

// The device is back: the pending settings (as the restart behaviour has
// them) are in force, at the new address if they name one it can take.
void Simulator::ComeBack(size_t index)
{
    Device& device = m_devices[index];
    device.restartScheduled = false;
    const uint32_t oldIp = device.ip;
    const auto settings = SettingsComingIntoForce(device.pending, device.profile.restart);
    device.pending.reset();

    std::string error;
    if (settings) {
        if (settings->ipMode == 0) {
            const auto newIp = ParseIPv4(settings->address);
            if (!newIp || !UsableDeviceAddress(*newIp)) error = "unusable address '" + settings->address + "'";
            else if (*newIp != oldIp) error = MoveDevice(index, *newIp, *settings);
        }
        if (error.empty()) device.current = *settings;
    }
    // Back from away: a device that moved has its new sockets already; one
    // that stays takes up its address again.
    const bool rebind = device.away && !device.sockets.udp.Valid();
    device.away = false;
    if (rebind) {
        std::string bindError;
        if (!OpenSockets(device.ip, device.sockets, bindError)) {
            m_recorder.Write(RestartRecord(oldIp, device.ip, device.current.ipMode,
                                           error.empty() ? bindError : error + "; " + bindError));
            GoDown(index);
            return;
        }
        WatchDevice(index);
    }
    m_recorder.Write(RestartRecord(oldIp, device.ip, device.current.ipMode, error));
}

// Closing the device's sockets makes its ports refuse connections; its
// address, like one a device has moved away from, is answered by nobody.
// Pending settings are never applied.
void Simulator::GoDown(size_t index)
{
    Device& device = m_devices[index];
    UnwatchDevice(index);
    device.sockets = Sockets{};
    device.down = true;
    m_deviceByIp.erase(device.ip);
    m_retiredAddresses.insert(device.ip);
    m_recorder.Write(DownRecord(device.ip));
}

// The new address is added beside the old one on the old one's interface;
// the old address stays (removing a primary address would take the
// secondary addresses of other devices in the same subnet with it), but
// the device no longer uses it and requests sent to it go unanswered.
std::string Simulator::MoveDevice(size_t index, uint32_t newIp, const NetworkSettings& settings)
{
    Device& device = m_devices[index];
    if (m_deviceByIp.count(newIp) != 0) return "address " + FormatIPv4(newIp) + " belongs to another device";

    std::string error;
    if (!InterfaceOfAddress(newIp)) {
        const auto interfaceName = InterfaceOfAddress(device.ip);
        if (!interfaceName) return "no interface holds " + FormatIPv4(device.ip);
        const auto mask = ParseIPv4(settings.netmask);
        const auto prefix = mask ? PrefixLength(*mask) : std::nullopt;
        const int prefixLength = prefix && *prefix > 0 ? *prefix : DefaultPrefixLength;
        if (!AddInterfaceAddress(newIp, prefixLength, *interfaceName, error)) return error;
    }
    Sockets sockets;
    if (!OpenSockets(newIp, sockets, error)) return error;

    UnwatchDevice(index);
    device.sockets = std::move(sockets);
    m_deviceByIp.erase(device.ip);
    m_retiredAddresses.insert(device.ip);
    // A device that moved no longer answers for its old address at all,
    // not even to address resolution; a failure here leaves it answering
    // ARP only, which the move does not depend on.
    std::string ignored;
    RemoveInterfaceAddress(device.ip, ignored);
    device.ip = newIp;
    m_deviceByIp.emplace(newIp, index);
    m_retiredAddresses.erase(newIp);
    WatchDevice(index);
    return "";
}

}  // namespace devsim
