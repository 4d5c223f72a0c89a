/*
 * Checks the building and reading of ARP packets as raw bytes, without a network. ArpProbe is
 * compared with a handwritten packet, and ArpSenderOf is fed one valid reply that the tests then
 * alter. The last test converts MAC addresses to integer keys and back.
 */
#include "engine/ArpFrame.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const MacAddress OwnMac = {0x02, 0x00, 0x0A, 0x4D, 0x09, 0x01};

// A reply from 10.77.9.100 at 00-1A-2B-3C-4D-01 to 10.77.9.1.
std::vector<uint8_t> Reply()
{
    // In order: hardware type, protocol, the two address lengths, operation 2 for a reply, then
    // the sender's MAC and IP address and the target's. The tests below patch these bytes by
    // offset.
    return {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x02, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01, 10, 77, 9, 100,
            0x02, 0x00, 0x0A, 0x4D, 0x09, 0x01, 10, 77, 9, 1};
}

}  // namespace

TEST(ArpFrameTest, AProbeAsksForTheTargetFromAddressZero)
{
    // The sender IP address stays zero, so the probe claims no address while it asks about one.
    const ArpFrame frame = ArpProbe(OwnMac, NetworkValueOf("10.77.9.50"));
    const ArpFrame expected = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01, 0x02, 0x00, 0x0A, 0x4D, 0x09, 0x01, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 10, 77, 9, 50};
    EXPECT_EQ(frame, expected);
}

TEST(ArpFrameTest, TheSenderOfARequestOrReply)
{
    std::vector<uint8_t> packet = Reply();
    std::optional<ArpSender> sender = ArpSenderOf(packet.data(), packet.size());
    ASSERT_TRUE(sender);
    EXPECT_EQ(DottedText(sender->ipAddress), "10.77.9.100");
    EXPECT_EQ(MacKeyAscii(MacKeyOf(sender->mac)), "00-1A-2B-3C-4D-01");

    packet[7] = 1;  // a request claims its sender address as well
    packet.resize(60);  // Ethernet's padding after the packet is ignored
    sender = ArpSenderOf(packet.data(), packet.size());
    ASSERT_TRUE(sender);
    EXPECT_EQ(DottedText(sender->ipAddress), "10.77.9.100");
}

TEST(ArpFrameTest, PacketsThatClaimNoAddressAreIgnored)
{
    // Each case overwrites one byte of a valid reply and passes its own size, so a single
    // deviation must be enough for rejection.
    struct Case {
        const char* what;
        std::size_t at;
        uint8_t value;
        std::size_t size;
    };
    // The "short" case writes back the zero already there; only its size of 27, one byte below a
    // full packet, differs. The last case turns the operation bytes into 01 02, which fails a
    // reader that looks at the low byte alone.
    const Case cases[] = {
        {"short", 0, 0x00, 27},
        {"another hardware type", 1, 0x06, 28},
        {"another protocol", 2, 0x86, 28},
        {"another hardware address length", 4, 8, 28},
        {"another protocol address length", 5, 16, 28},
        {"operation 3", 7, 3, 28},
        {"operation 0x0102", 6, 1, 28},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packet = Reply();
        packet[c.at] = c.value;
        EXPECT_FALSE(ArpSenderOf(packet.data(), c.size)) << c.what;
    }
    const ArpFrame probe = ArpProbe(OwnMac, NetworkValueOf("10.77.9.100"));
    EXPECT_FALSE(ArpSenderOf(probe.data(), probe.size())) << "a probe";
}

TEST(ArpFrameTest, MacAddressBytesAndKeysConvertBothWays)
{
    const MacAddress mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
    // The first MAC byte becomes the highest of the 48 bits in the key.
    EXPECT_EQ(MacKeyOf(mac), 0x001A2B3C4DFEu);
    EXPECT_EQ(MacAddressOf(0x001A2B3C4DFEu), mac);
    EXPECT_EQ(MacAddressOf(MacKeyOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), (MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}
