#include "engine/ArpFrame.h"

#include <cstring>

namespace {

// The fixed head of an Ethernet/IPv4 ARP packet: hardware type 1, protocol
// 0x0800, address lengths 6 and 4.
constexpr uint8_t Head[6] = {0x00, 0x01, 0x08, 0x00, 6, 4};
constexpr uint8_t Request = 1;
constexpr uint8_t Reply = 2;

// Offsets of the operation's low byte and of the four addresses.
constexpr std::size_t OperationAt = 7;
constexpr std::size_t SenderMacAt = 8;
constexpr std::size_t SenderIpAt = 14;
constexpr std::size_t TargetIpAt = 24;

}  // namespace

ArpFrame ArpProbe(const MacAddress& senderMac, uint32_t target)
{
    ArpFrame frame = {};
    std::memcpy(frame.data(), Head, sizeof Head);
    frame[OperationAt] = Request;
    std::memcpy(frame.data() + SenderMacAt, senderMac.data(), senderMac.size());
    std::memcpy(frame.data() + TargetIpAt, &target, 4);
    return frame;
}

std::optional<ArpSender> ArpSenderOf(const uint8_t* data, std::size_t size)
{
    if (size < ArpFrameBytes || std::memcmp(data, Head, sizeof Head) != 0 || data[OperationAt - 1] != 0 ||
        (data[OperationAt] != Request && data[OperationAt] != Reply))
        return std::nullopt;
    ArpSender sender;
    std::memcpy(&sender.ipAddress, data + SenderIpAt, 4);
    std::memcpy(sender.mac.data(), data + SenderMacAt, sender.mac.size());
    if (sender.ipAddress == 0)
        return std::nullopt;
    return sender;
}
