/*
 * Computes with netmasks by bringing network-order values into host order, where a prefix is a run
 * of high bits, and converting back for results.
 */
#include "discovery/Ipv4Subnet.h"

#include "discovery/Ipv4Address.h"

#include <cstring>

uint32_t HostOrder(uint32_t networkValue)
{
    uint8_t o[4];
    std::memcpy(o, &networkValue, sizeof o);
    return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

uint32_t NetworkOrder(uint32_t hostValue)
{
    const uint8_t o[4] = {uint8_t(hostValue >> 24), uint8_t(hostValue >> 16), uint8_t(hostValue >> 8),
                          uint8_t(hostValue)};
    uint32_t networkValue;
    std::memcpy(&networkValue, o, sizeof networkValue);
    return networkValue;
}

uint32_t NetmaskOfPrefix(unsigned prefix)
{
    if (prefix == 0)
        return 0;
    // Handled apart because shifting a 32-bit value by 32 is undefined.
    if (prefix >= 32)
        return NetworkOrder(0xFFFFFFFFu);
    // For 24, the shift leaves 0xFF and the complement is 0xFFFFFF00.
    return NetworkOrder(~(0xFFFFFFFFu >> prefix));
}

bool IsContiguousNetmask(uint32_t netmask)
{
    const uint32_t mask = HostOrder(netmask);
    // The zero bits of a contiguous mask are one block at the low end: its
    // complement plus one is a power of two.
    const uint32_t zeros = ~mask;
    return mask != 0 && (zeros & (zeros + 1)) == 0;
}

bool IsHostOfSubnet(uint32_t address, const Ipv4Subnet& subnet)
{
    const uint32_t mask = HostOrder(subnet.netmask);
    const uint32_t value = HostOrder(address);
    if ((value & mask) != (HostOrder(subnet.address) & mask))
        return false;
    const uint32_t hostPart = value & ~mask;
    // In a /24, host parts 0 and 0xFF are refused.
    return hostPart != 0 && hostPart != ~mask;
}

std::string SubnetText(const Ipv4Subnet& subnet)
{
    const uint32_t mask = HostOrder(subnet.netmask);
    unsigned prefix = 0;
    // Each shift drops the top bit, so 0xFFFFFF00 reaches 0 after 24 rounds.
    for (uint32_t bits = mask; bits != 0; bits <<= 1)
        ++prefix;
    return DottedText(NetworkOrder(HostOrder(subnet.address) & mask)) + "/" + std::to_string(prefix);
}
