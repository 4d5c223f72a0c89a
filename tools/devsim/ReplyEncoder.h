// Builds the discovery answer that a device sends back for the broadcast
// request FF 04 02 FB. Pure byte handling, no sockets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

constexpr int FullReplyLength = 84;
constexpr int DescriptionSize = 64;

// The fields a device reports about itself.
struct ReplyFields {
    uint8_t versionFormat = 1;
    uint8_t serialNumber = 0;
    std::array<uint8_t, 4> aux{};  // wire order
    std::array<uint8_t, 6> mac{};  // byte 0 is the first number of the written form
    uint32_t version = 0x20016;
    std::string description;  // at most 64 bytes of 8-bit text
};

// How the frame around the fields is built; the defaults give a well-formed
// 84-byte answer, the rest exists to produce malformed or unusual ones.
struct FrameShape {
    int length = FullReplyLength;        // frame bytes, start to checksum inclusive, 4..255
    std::vector<uint8_t> fill;            // bytes from offset 83 on when length > 84 (zeros after them)
    std::vector<uint8_t> extra;           // bytes sent after the frame, not part of it
    bool badChecksum = false;             // checksum off by one
    uint8_t start = 0xFE;
    uint8_t command = 2;
    std::optional<uint8_t> lengthByte;    // byte 1 when it should lie about the length
};

// The byte that makes the 8-bit sum of data[0..count) plus itself zero.
uint8_t ChecksumFor(const uint8_t* data, size_t count);

// The 84-byte answer with a zero checksum byte: offsets 0..82 as they are
// laid out for a full answer.
std::array<uint8_t, FullReplyLength> LayOutFullReply(const ReplyFields& fields, uint8_t start, uint8_t command);

// The datagram a device sends: the first length-1 bytes of the full layout
// (or the layout followed by filler when length > 84), the checksum at
// offset length-1, then the extra bytes.
std::vector<uint8_t> EncodeDiscoveryReply(const ReplyFields& fields, const FrameShape& shape);

}  // namespace devsim
