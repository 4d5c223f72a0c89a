#include "cli/AddressChoice.h"

namespace {

// Host-order arithmetic on network-order values without a platform header:
// the first octet is the first byte in memory.
uint32_t HostOrder(uint32_t network)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&network);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t NetworkOrder(uint32_t host)
{
    uint32_t network;
    auto* bytes = reinterpret_cast<uint8_t*>(&network);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(host >> (24 - 8 * i));
    return network;
}

}  // namespace

std::vector<uint32_t> BorrowCandidates(uint32_t deviceAddress, const std::set<uint32_t>& taken, std::size_t count)
{
    const uint32_t device = HostOrder(deviceAddress);
    std::vector<uint32_t> candidates;
    // Within the device's /24: any subnet a device is put in on a site holds
    // its neighbours there, and further away the guess is worth little.
    for (uint32_t distance = 1; distance < 256; ++distance) {
        for (const uint32_t host : {device - distance, device + distance}) {
            const uint32_t lastOctet = host & 0xFF;
            const uint32_t address = NetworkOrder(host);
            if (candidates.size() < count && (host >> 8) == (device >> 8) && lastOctet != 0 && lastOctet != 255 &&
                !taken.count(address))
                candidates.push_back(address);
        }
    }
    return candidates;
}
