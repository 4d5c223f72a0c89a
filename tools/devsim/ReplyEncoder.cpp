/*
 * Builds a reply in two steps: LayOutFullReply places the fields at fixed offsets, then
 * EncodeDiscoveryReply cuts or extends that layout to the wanted length and finishes it with
 * length byte, checksum and trailing bytes.
 */
#include "ReplyEncoder.h"

#include <algorithm>

namespace devsim {

uint8_t ChecksumFor(const uint8_t* data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += data[i];
    // FF 04 02 sums to 0x105, so the result is 0x100 - 0x05 = FB. A sum of zero gives 0x100, which
    // the cast turns into 0.
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

std::array<uint8_t, FullReplyLength> LayOutFullReply(const ReplyFields& fields, uint8_t start, uint8_t command)
{
    std::array<uint8_t, FullReplyLength> bytes{};
    bytes[0] = start;
    bytes[1] = FullReplyLength;
    bytes[2] = command;
    bytes[3] = fields.versionFormat;
    bytes[4] = fields.serialNumber;
    std::copy(fields.aux.begin(), fields.aux.end(), bytes.begin() + 5);
    std::copy(fields.mac.begin(), fields.mac.end(), bytes.begin() + 9);
    // Lowest byte first: 0x20016 is sent as 16 00 02 00.
    for (int i = 0; i < 4; ++i) bytes[15 + i] = static_cast<uint8_t>(fields.version >> (8 * i));
    // Longer text is cut to 64 bytes, filling offsets 19 to 82 and leaving 83 for the checksum.
    const size_t textSize = std::min<size_t>(fields.description.size(), DescriptionSize);
    std::copy_n(fields.description.begin(), textSize, bytes.begin() + 19);
    return bytes;
}

std::vector<uint8_t> EncodeDiscoveryReply(const ReplyFields& fields, const FrameShape& shape)
{
    // At least 4 keeps the first three bytes and the checksum apart; at most 255 fits the length
    // byte.
    const int length = std::clamp(shape.length, 4, 255);
    const auto layout = LayOutFullReply(fields, shape.start, shape.command);

    std::vector<uint8_t> frame(static_cast<size_t>(length), 0);
    // The last byte is kept for the checksum: length 10 takes 9 layout bytes, length 100 takes 83.
    const int fromLayout = std::min(length - 1, FullReplyLength - 1);
    std::copy_n(layout.begin(), fromLayout, frame.begin());
    for (size_t i = 0; i < shape.fill.size() && FullReplyLength - 1 + static_cast<int>(i) < length - 1; ++i)
        frame[FullReplyLength - 1 + i] = shape.fill[i];
    frame[1] = shape.lengthByte ? *shape.lengthByte : static_cast<uint8_t>(length);

    // Runs after byte 1 is final, so a false length byte still gets a matching checksum.
    uint8_t checksum = ChecksumFor(frame.data(), frame.size() - 1);
    if (shape.badChecksum) ++checksum;
    frame.back() = checksum;

    frame.insert(frame.end(), shape.extra.begin(), shape.extra.end());
    return frame;
}

}  // namespace devsim
