/*
 * Checks the discovery request bytes, the local address filter and the parsing of answers, using
 * datagrams built in memory without a socket. Most decoding tests follow one path: Reply builds a
 * frame of a chosen length, Framed closes it with a valid checksum, and Decode hands it to
 * DecodeDiscoveryReply with fixed addresses so that the resulting DeviceInfo can be compared.
 * Tests share only constants and these helpers, so their order does not matter. A test that edits
 * a frame must call Framed again unless it wants a wrong checksum.
 */
#include "discovery/DiscoveryProtocol.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The first octet sits in the lowest byte: 0xC0 is 192, 0xA8 is 168, 0x01 is 1 and 0x14 is 20.
constexpr uint32_t Source = 0x1401A8C0;  // 192.168.1.20 as the socket layer stores it
constexpr uint32_t Local = 0x0201A8C0;   // 192.168.1.2

// Sets the last frame byte so that the frame sums to zero.
Bytes Framed(Bytes frame)
{
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < frame.size(); ++i)
        sum = static_cast<uint8_t>(sum + frame[i]);
    // For FE 04 02 the sum wraps to 0x04, giving 0xFC. A sum of 0 gives 0x100, which the cast
    // turns into 0. The frame must not be empty.
    frame.back() = static_cast<uint8_t>(0x100 - sum);
    return frame;
}

// A complete answer cut to `length`: format 1, serial 7, aux 78 56 34 12,
// MAC 00-11-22-33-44-55, version 0x20016, description "ABC...".
Bytes Reply(int length)
{
    Bytes full = {0xFE, 0, 0x02, 0x01, 0x07, 0x78, 0x56, 0x34, 0x12, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                  0x16, 0x00, 0x02, 0x00};
    // Offsets 19 to 82 hold 64 letters. The 0xEE filler after them would show up in a description
    // that was read too far. 255 is the largest length that the length byte can state.
    for (int i = 0; full.size() < 255; ++i)
        full.push_back(i < 64 ? static_cast<uint8_t>('A' + i % 26) : 0xEE);
    full.resize(length);
    full[1] = static_cast<uint8_t>(length);
    // The checksum replaces the last byte kept by the cut, so a frame of length n carries data
    // only up to offset n - 2.
    return Framed(full);
}

ReplyDecoding Decode(const Bytes& datagram, DeviceInfo& info, int received = -2)
{
    // -2 means the whole datagram was received; -1 stays free to stand for a failed receive.
    if (received == -2)
        received = static_cast<int>(datagram.size());
    return DecodeDiscoveryReply(datagram.data(), received, Source, Local, info);
}

bool MacIs(const DeviceInfo& info, std::initializer_list<uint8_t> mac)
{
    // The list must hold at least six bytes, since memcmp reads that many from the temporary
    // vector.
    return std::memcmp(info.macAddress, Bytes(mac).data(), 6) == 0;
}

}  // namespace

TEST(DiscoveryRequestTest, IsTheFourFixedBytesAndIsNotAnAnswer)
{
    EXPECT_EQ(Bytes(std::begin(DiscoveryRequest), std::end(DiscoveryRequest)), (Bytes{0xFF, 0x04, 0x02, 0xFB}));
    DeviceInfo info;
    // The request also sums to zero and has a matching length and command, so its start byte 0xFF
    // is what gets it dropped.
    EXPECT_EQ(Decode(Bytes{0xFF, 0x04, 0x02, 0xFB}, info), ReplyDecoding::Dropped);
}

TEST(DiscoveryAddressTest, EveryLocalAddressButTheUnspecifiedAndTheLoopbackHost)
{
    const struct {
        const char* address;
        bool getsPort;
    } cases[] = {
        {"0.0.0.0", false}, {"127.0.0.1", false}, {"127.0.0.2", true},   {"1.0.0.127", true},
        {"10.77.1.1", true}, {"192.168.1.20", true}, {"255.255.255.255", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDiscoveryAddress(NetworkValueOf(c.address)), c.getsPort) << c.address;
}

// The acceptance tests in their order: each row fails exactly one of them.
TEST(DiscoveryReplyCheckTest, AcceptanceTestsInOrder)
{
    struct Case {
        const char* name;
        Bytes datagram;
        int received;
        bool accepted;
    };
    const Bytes minimal = {0xFE, 0x04, 0x02, 0xFC};
    const Case cases[] = {
        {"failed receive", minimal, -1, false},
        {"three bytes received", minimal, 3, false},
        {"start byte 0xFF", Framed({0xFF, 0x04, 0x02, 0}), 4, false},
        {"length 3", {0xFE, 0x03, 0x02, 0xFD}, 4, false},
        {"command 3", {0xFE, 0x04, 0x03, 0xFB}, 4, false},
        {"checksum off by one", {0xFE, 0x04, 0x02, 0xFD}, 4, false},
        {"minimal answer", minimal, 4, true},
        {"length beyond the bytes received", Framed({0xFE, 0x05, 0x02, 0x01, 0}), 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidDiscoveryReply(c.datagram.data(), c.received), c.accepted);
    }
}

TEST(DiscoveryReplyDecodeTest, MinimalAnswerCarriesOnlyTheAddresses)
{
    DeviceInfo info;
    // The non-zero fill proves that the decoder itself clears the fields a short answer does not
    // carry.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(Decode({0xFE, 0x04, 0x02, 0xFC}, info), ReplyDecoding::AcceptedWithoutMac);
    EXPECT_EQ(info.ipAddress, Source);
    EXPECT_EQ(info.localAddress, Local);
    EXPECT_EQ(info.versionFormat, 0);
    EXPECT_EQ(info.serialNumber, 0);
    EXPECT_EQ(info.auxData, 0u);
    EXPECT_EQ(info.version, 0u);
    EXPECT_TRUE(MacIs(info, {0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(info.description[0], '\0');
}

TEST(DiscoveryReplyDecodeTest, TwentyByteAnswerOfTheProtocolExample)
{
    const Bytes datagram = {0xFE, 0x14, 0x02, 0x01, 0x07, 0x78, 0x56, 0x34, 0x12, 0x00,
                            0x11, 0x22, 0x33, 0x44, 0x55, 0x16, 0x00, 0x02, 0x00, 0xB9};
    DeviceInfo info;
    ASSERT_EQ(Decode(datagram, info), ReplyDecoding::Accepted);
    EXPECT_EQ(info.versionFormat, 1);
    EXPECT_EQ(info.serialNumber, 7);
    // Compared as memory because these four bytes keep their wire order, whereas the version is
    // checked as a number: 16 00 02 00 reads as 0x20016, lowest byte first.
    EXPECT_EQ(std::memcmp(&info.auxData, "\x78\x56\x34\x12", 4), 0);
    EXPECT_TRUE(MacIs(info, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(info.version, 0x20016u);
    EXPECT_EQ(info.description[0], '\0');
}

// Which fields a frame of each length carries: a field is taken only when it
// lies wholly before the checksum byte.
TEST(DiscoveryReplyDecodeTest, FieldThresholds)
{
    struct Case {
        int length;
        bool format, serial, aux, mac, version, description;
    };
    // Each threshold is the field's last offset plus 2. The MAC fills offsets 9 to 14, so it needs
    // length 16; at 15 its last byte would be the checksum. The description needs all 64 bytes, so
    // length 83 yields an empty string rather than a shorter text.
    const Case cases[] = {
        {4, false, false, false, false, false, false},   {5, true, false, false, false, false, false},
        {6, true, true, false, false, false, false},     {9, true, true, false, false, false, false},
        {10, true, true, true, false, false, false},     {15, true, true, true, false, false, false},
        {16, true, true, true, true, false, false},      {19, true, true, true, true, false, false},
        {20, true, true, true, true, true, false},       {83, true, true, true, true, true, false},
        {84, true, true, true, true, true, true},        {85, true, true, true, true, true, true},
        {255, true, true, true, true, true, true},
    };
    const Bytes full = Reply(84);
    // Takes offsets 19 to 81, which is 63 characters; the 64th letter, at offset 82, is not
    // expected in the result.
    const std::string description(full.begin() + 19, full.begin() + 82);
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        DeviceInfo info;
        const ReplyDecoding result = Decode(Reply(c.length), info);
        ASSERT_NE(result, ReplyDecoding::Dropped);
        EXPECT_EQ(result == ReplyDecoding::Accepted, c.mac);
        EXPECT_EQ(info.versionFormat, c.format ? 1 : 0);
        EXPECT_EQ(info.serialNumber, c.serial ? 7 : 0);
        EXPECT_EQ(info.auxData != 0, c.aux);
        EXPECT_EQ(MacIs(info, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), c.mac);
        EXPECT_EQ(info.version, c.version ? 0x20016u : 0u);
        EXPECT_EQ(std::string(info.description), c.description ? description : "");
    }
}

TEST(DiscoveryReplyDecodeTest, FullDescriptionIsCutToSixtyThreeCharacters)
{
    DeviceInfo info;
    ASSERT_EQ(Decode(Reply(84), info), ReplyDecoding::Accepted);
    EXPECT_EQ(std::strlen(info.description), 63u);
    EXPECT_EQ(info.description[62], 'A' + 62 % 26);
}

TEST(DiscoveryReplyDecodeTest, DescriptionEndsAtItsFirstZeroByte)
{
    Bytes datagram = Reply(84);
    datagram[19 + 5] = 0;
    DeviceInfo info;
    // Zeroing the sixth letter changes the sum, so the frame needs a new checksum to be accepted.
    ASSERT_EQ(Decode(Framed(datagram), info), ReplyDecoding::Accepted);
    EXPECT_STREQ(info.description, "ABCDE");
}

TEST(DiscoveryReplyDecodeTest, BytesAfterTheFrameAreIgnored)
{
    Bytes datagram = Reply(84);
    // The length byte still says 84, so the 16 added bytes lie outside the frame and its checksum.
    datagram.resize(100, 0x5A);
    DeviceInfo info;
    ASSERT_EQ(Decode(datagram, info), ReplyDecoding::Accepted);
    EXPECT_EQ(info.version, 0x20016u);
}

TEST(DiscoveryReplyDecodeTest, AnyChangedFrameByteBreaksTheChecksumButNotAByteAfterIt)
{
    Bytes datagram = Reply(84);
    datagram.resize(90, 0x00);
    DeviceInfo info;
    // Starts after the start, length and command bytes, which have acceptance tests of their own.
    // Adding 1 moves the frame's sum from 0 to 1, even when a byte wraps; offset 83 is the
    // checksum itself, and offsets 84 to 89 are outside the sum.
    for (size_t i = 3; i < datagram.size(); ++i) {
        Bytes changed = datagram;
        changed[i] = static_cast<uint8_t>(changed[i] + 1);
        SCOPED_TRACE("byte " + std::to_string(i));
        EXPECT_EQ(Decode(changed, info) == ReplyDecoding::Dropped, i < 84);
    }
}

// The length byte promises more than arrived: the datagram is dropped, and
// nothing past the received bytes is read (ASan watches the exact-size copy).
TEST(DiscoveryReplyDecodeTest, LengthBeyondTheReceivedBytesIsDropped)
{
    // Runs from 4, the shortest acceptable answer, to 81, so the cuts fall within the header
    // fields as well as the description.
    for (int received = 4; received < 84; received += 7) {
        const Bytes frame = Reply(84);
        const Bytes exact(frame.begin(), frame.begin() + received);
        DeviceInfo info;
        EXPECT_EQ(Decode(exact, info), ReplyDecoding::Dropped) << received;
    }
}
