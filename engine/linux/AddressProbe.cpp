/*
 * Finds out which hosts hold some IPv4 addresses by broadcasting ARP probes on one interface and
 * collecting the senders that claim them. One non-blocking packet socket serves the whole run: it
 * is opened and bound, the probes go out, then waiting and draining alternate until the time is
 * up. An address missing from the holders means that nobody was heard for it, which tells
 * something only when the failure text is empty.
 */
#include "engine/linux/AddressProbe.h"

#include "engine/ArpFrame.h"
#include "engine/Socket.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// A packet socket for ARP on the interface, and the interface's own MAC
// address (the probes' sender); not open on failure, with errno set.
SocketHandle OpenArpSocket(int interfaceIndex, MacAddress& ownMac)
{
    // With SOCK_DGRAM the kernel handles the link header, so the buffers sent and received start
    // at the ARP packet itself. SOCK_NONBLOCK is what lets ReadAnswers stop once the queue is
    // empty.
    SocketHandle socket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    sockaddr_ll link = {};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = interfaceIndex;
    socklen_t size = sizeof link;
    // After the bind, getsockname fills in the interface's hardware address. Its length must match
    // before it is copied, which also rules out links without 6-byte addresses.
    if (!socket.IsOpen() || ::bind(socket, reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&link), &size) != 0 || link.sll_halen != ownMac.size()) {
        socket.Close();  // errno stays
        return socket;
    }
    std::memcpy(ownMac.data(), link.sll_addr, ownMac.size());
    return socket;
}

// Stops at the first probe that can't be sent, with errno left for the caller; an empty list
// counts as sent.
bool SendProbes(const SocketHandle& socket, int interfaceIndex, const MacAddress& ownMac,
                const std::vector<uint32_t>& addresses)
{
    sockaddr_ll broadcast = {};
    broadcast.sll_family = AF_PACKET;
    broadcast.sll_protocol = htons(ETH_P_ARP);
    broadcast.sll_ifindex = interfaceIndex;
    broadcast.sll_halen = 6;
    std::memset(broadcast.sll_addr, 0xFF, 6);
    for (uint32_t address : addresses) {
        const ArpFrame frame = ArpProbe(ownMac, address);
        if (::sendto(socket, frame.data(), frame.size(), 0,
                     reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast) < 0)
            return false;
    }
    return true;
}

// Reads every ARP packet waiting, noting who claims one of the addresses.
void ReadAnswers(const SocketHandle& socket, const std::set<uint32_t>& wanted, const MacAddress& ownMac,
                 AddressProbeResult& result)
{
    uint8_t packet[1500];
    ssize_t size;
    while ((size = ::recv(socket, packet, sizeof packet, 0)) > 0) {
        const std::optional<ArpSender> sender = ArpSenderOf(packet, static_cast<std::size_t>(size));
        // Packets from our own MAC don't count as a claim. The holders are sets, so a host that
        // answers both rounds is noted once, while two hosts claiming one address are both kept.
        if (sender && sender->mac != ownMac && wanted.count(sender->ipAddress))
            result.holders[sender->ipAddress].insert(MacKeyOf(sender->mac));
    }
}

}  // namespace

AddressProbeResult ProbeAddresses(int interfaceIndex, const std::vector<uint32_t>& addresses, int waitMs)
{
    AddressProbeResult result;
    MacAddress ownMac = {};
    const SocketHandle socket = OpenArpSocket(interfaceIndex, ownMac);
    if (!socket.IsOpen() || !SendProbes(socket, interfaceIndex, ownMac, addresses)) {
        result.permissionDenied = IsPermissionError(errno);
        result.failure = result.permissionDenied ? "sending ARP probes needs root or CAP_NET_RAW" : std::strerror(errno);
        return result;
    }
    const std::set<uint32_t> wanted(addresses.begin(), addresses.end());
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(waitMs);
    bool repeated = false;
    // Each pass takes the time anew, because the wait can end early when a packet arrives. With a
    // `waitMs` of 0 or less nothing is listened for.
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        if (!repeated && now >= start + std::chrono::milliseconds(waitMs / 2)) {
            // The result is ignored on purpose: the first round went out, so its answers still
            // count if the repeat fails.
            SendProbes(socket, interfaceIndex, ownMac, addresses);
            repeated = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // Until the repeat is sent, a wait lasts at most half the time, so that the loop comes
        // round to send it. With 600 ms on a silent link: wait 300, probe again, then wait the
        // remaining 300.
        WaitReadable({socket}, static_cast<int>(repeated ? left : std::min<long long>(left, waitMs / 2)));
        ReadAnswers(socket, wanted, ownMac, result);
    }
    return result;
}
