/*
 * Checks the framing of a discovery answer and copies its payload into a device record. Decoding
 * begins with the validity test, and each field is then taken only if the length byte says the
 * answer carries it, so shorter answers are accepted with the remaining fields zero.
 */
#include "discovery/DiscoveryProtocol.h"

#include <cstring>

namespace {

constexpr uint8_t ReplyStart = 0xFE;
constexpr uint8_t DiscoveryCommand = 2;

// Offsets and widths of the answer's payload fields. A field is taken only
// when it lies wholly before the checksum byte: length > offset + width.
constexpr int VersionFormatAt = 3;
constexpr int SerialNumberAt = 4;
constexpr int AuxDataAt = 5;
constexpr int MacAddressAt = 9;
constexpr int VersionAt = 15;
constexpr int DescriptionAt = 19;

// The last byte counted by length is the checksum. A MAC address at 9, 6 wide, fills bytes 9 to 14
// and so needs a length of at least 16.
bool Carries(int length, int offset, int width) { return length > offset + width; }

}  // namespace

bool IsValidDiscoveryReply(const uint8_t* data, int received)
{
    // Tested first, so that a failed receive (negative) or a short one is dropped before the
    // header bytes are read.
    if (received < 4 || data[0] != ReplyStart)
        return false;
    const int length = data[1];
    if (length < 4 || data[2] != DiscoveryCommand || length > received)
        return false;
    // The checksum byte brings the sum of all bytes to 0 modulo 256, as in the request: FF + 04 +
    // 02 + FB is 0x200.
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return sum == 0;
}

ReplyDecoding DecodeDiscoveryReply(const uint8_t* data, int received, uint32_t sourceAddress,
                                   uint32_t localAddress, DeviceInfo& info)
{
    if (!IsValidDiscoveryReply(data, received))
        return ReplyDecoding::Dropped;

    const int length = data[1];
    std::memset(&info, 0, sizeof info);
    info.localAddress = localAddress;
    info.ipAddress = sourceAddress;
    if (Carries(length, VersionFormatAt, 1))
        info.versionFormat = data[VersionFormatAt];
    if (Carries(length, SerialNumberAt, 1))
        info.serialNumber = data[SerialNumberAt];
    if (Carries(length, AuxDataAt, 4))
        std::memcpy(&info.auxData, data + AuxDataAt, 4);
    const bool hasMac = Carries(length, MacAddressAt, 6);
    if (hasMac)
        std::memcpy(info.macAddress, data + MacAddressAt, 6);
    if (Carries(length, VersionAt, 4)) {
        const uint8_t* v = data + VersionAt;
        // Least significant byte first: 16 00 02 00 gives 0x20016 on any host.
        info.version = uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
    }
    if (Carries(length, DescriptionAt, sizeof info.description)) {
        std::memcpy(info.description, data + DescriptionAt, sizeof info.description);
        // The device need not end its text, so the last byte is given up for the terminator,
        // leaving at most 63 characters.
        info.description[sizeof info.description - 1] = '\0';
    }
    return hasMac ? ReplyDecoding::Accepted : ReplyDecoding::AcceptedWithoutMac;
}

bool IsDiscoveryAddress(uint32_t localAddress)
{
    const uint8_t loopback[4] = {127, 0, 0, 1};
    return localAddress != 0 && std::memcmp(&localAddress, loopback, sizeof loopback) != 0;
}
