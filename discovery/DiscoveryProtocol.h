// The discovery datagrams and the device record built from an answer.
// Plain byte handling: no platform header, so it also builds natively.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned short DISCOVERY_PORT = 23;

// Which local IPv4 addresses (network byte order) get a discovery port: all
// but 0.0.0.0 and 127.0.0.1.
bool IsDiscoveryAddress(uint32_t localAddress);

// The only datagram the program sends: start 0xFF, length 4, command 2, checksum.
constexpr uint8_t DiscoveryRequest[4] = {0xFF, 0x04, 0x02, 0xFB};

// One accepted discovery answer. Addresses are in network byte order.
struct DeviceInfo {
    uint8_t versionFormat;
    uint8_t serialNumber;
    uint8_t macAddress[6];
    uint32_t ipAddress;
    uint32_t auxData;
    uint32_t version;
    char description[64];
    uint32_t localAddress;
};

enum class ReplyDecoding {
    Dropped,
    Accepted,
    // Accepted, but the answer is too short to carry the MAC address: the
    // caller asks address resolution for it (macAddress is all zero until then).
    AcceptedWithoutMac,
};

// Framing and checksum tests of an answer. `received` is what the receive
// returned (negative for a failed receive); nothing past it is read. A length
// byte larger than the bytes received drops the datagram.
bool IsValidDiscoveryReply(const uint8_t* data, int received);

// Checks the answer and, when it is accepted, fills `info` from it.
ReplyDecoding DecodeDiscoveryReply(const uint8_t* data, int received, uint32_t sourceAddress,
                                   uint32_t localAddress, DeviceInfo& info);
