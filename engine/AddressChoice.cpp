#include "engine/AddressChoice.h"

#include "config/NetworkSettings.h"

std::vector<uint32_t> BorrowCandidates(uint32_t deviceAddress, const std::set<uint32_t>& taken, std::size_t count)
{
    const uint32_t device = ToDialogValue(deviceAddress);
    std::vector<uint32_t> candidates;
    // Within the device's /24: any subnet a device is put in on a site holds
    // its neighbours there, and further away the guess is worth little.
    for (uint32_t distance = 1; distance < 256; ++distance) {
        for (const uint32_t host : {device - distance, device + distance}) {
            const uint32_t lastOctet = host & 0xFF;
            const uint32_t address = FromDialogValue(host);
            if (candidates.size() < count && (host >> 8) == (device >> 8) && lastOctet != 0 && lastOctet != 255 &&
                !taken.count(address))
                candidates.push_back(address);
        }
    }
    return candidates;
}
