// A discovery answer as a test needs one: a device whose MAC address ends in
// `lastMacByte` (00-1A-2B-3C-4D-xx), answering from `ip`, heard by `local`.
#pragma once

#include "discovery/DiscoveryProtocol.h"
#include "discovery/Ipv4Address.h"

#include <cstring>

inline DeviceInfo DeviceAnswer(uint8_t lastMacByte, const char* ip, const char* local = "10.77.1.1")
{
    DeviceInfo info = {};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastMacByte};
    std::memcpy(info.macAddress, mac, sizeof mac);
    info.ipAddress = NetworkValueOf(ip);
    info.localAddress = NetworkValueOf(local);
    return info;
}
