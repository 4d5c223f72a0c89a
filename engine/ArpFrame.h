// ARP over Ethernet for IPv4 (RFC 826), as a packet socket carries it: the
// 28 bytes after the Ethernet header. Used to ask whether an address is in
// use before borrowing or assigning it. Addresses in network byte order.
#pragma once

#include "discovery/DeviceRecordText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t ArpFrameBytes = 28;
using ArpFrame = std::array<uint8_t, ArpFrameBytes>;

// An ARP probe (RFC 5227) for `target`: a request whose sender address is
// 0.0.0.0, so that no host that hears it learns anything from it.
ArpFrame ArpProbe(const MacAddress& senderMac, uint32_t target);

// Who a received ARP packet (request or reply) says it is.
struct ArpSender {
    uint32_t ipAddress;
    MacAddress mac;
};

// The sender of an Ethernet/IPv4 ARP request or reply; nothing for any other
// packet, and nothing for a probe (sender address 0.0.0.0), which claims no
// address.
std::optional<ArpSender> ArpSenderOf(const uint8_t* data, std::size_t size);
