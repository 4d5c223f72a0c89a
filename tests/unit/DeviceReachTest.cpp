/*
 * Checks how the answers heard from devices are turned into a verdict of direct, foreign, shared
 * or routed, and which other MAC addresses are named beside it. Answers are replayed first and
 * verdicts asked for afterwards, since a later answer can change the verdict on an earlier device.
 * Several cases use a fixture that feeds each answer to both the reach object and a device table,
 * then picks devices by table row. Others drive the reach object directly, to report an answer
 * without a MAC address or to say whether a unicast request preceded it. Clearing forgets the
 * answers but keeps the local networks.
 */
#include "discovery/DeviceReach.h"

#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"
#include "tests/unit/DeviceAnswer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The expected key of a device made by DeviceAnswer with the same last byte; Mac(3) is
// 0x001A2B3C4D03. The two must keep the same first five bytes, or the expected sharingMacs no
// longer match.
uint64_t Mac(uint8_t lastMacByte) { return 0x001A2B3C4D00u | lastMacByte; }

// The braces fill LocalNetwork by position, address before netmask. Both values come from the same
// conversion, so swapping the two would still compile.
LocalNetwork Network(const char* address, const char* netmask)
{
    return {NetworkValueOf(address), NetworkValueOf(netmask)};
}

// A device at `ip` whose MAC address is all zero.
DeviceInfo UnknownMacAt(const char* ip)
{
    // A last byte of 0 is not enough: that MAC address would still have the key 0x001A2B3C4D00.
    // Hence the fill over the whole array.
    DeviceInfo info = DeviceAnswer(0, ip);
    std::fill(std::begin(info.macAddress), std::end(info.macAddress), uint8_t{0});
    return info;
}

// A discovery that heard `answers` in this order, listed as the device table
// lists them (a MAC address once, at its first answer's address).
struct Discovery {
    // Both objects get each answer, but the table drops one whose MAC address it already lists
    // while reach still hears it. So reach can know of an address that no row shows.
    Discovery(std::vector<LocalNetwork> networks, const std::vector<DeviceInfo>& answers) : reach(std::move(networks))
    {
        for (const DeviceInfo& answer : answers) {
            reach.Heard(answer);
            devices.Add(answer);
        }
    }
    // The index is a table row, not a position in the answers. For answers from MACs 1, 2, 3, 1, 4
    // the rows are 1, 2, 3, 4, so Of(3) is the device with MAC 4.
    ReachVerdict Of(std::size_t index) const { return reach.Of(devices[index]); }

    // Open to the tests so that one can clear it and replay an answer while the table keeps its
    // rows.
    DeviceReach reach;
    DeviceTable devices;
};

}  // namespace

// With a single answer per discovery nothing can be shared, so the verdict rests on the subnet
// alone. The device must lie inside it and be neither its lowest nor its highest address.
TEST(DeviceReachTest, ALoneDeviceIsDirectOnlyAtAHostAddressOfTheSubnetThatHeardIt)
{
    struct Case {
        const char* local;
        const char* netmask;
        const char* device;
        Reach reach;
    };
    const Case cases[] = {
        {"10.77.1.1", "255.255.255.0", "10.77.1.2", Reach::Direct},
        {"10.77.1.1", "255.255.255.0", "10.77.1.254", Reach::Direct},   // last host
        {"10.77.1.1", "255.255.255.0", "10.77.1.0", Reach::Foreign},    // network address
        {"10.77.1.1", "255.255.255.0", "10.77.1.255", Reach::Foreign},  // broadcast address
        {"10.77.1.1", "255.255.255.0", "10.77.2.1", Reach::Foreign},    // just above
        {"10.77.1.1", "255.255.255.0", "10.77.0.254", Reach::Foreign},  // just below
        {"10.77.1.1", "255.255.255.0", "10.77.9.100", Reach::Foreign},
        {"10.77.1.1", "255.255.0.0", "10.77.9.100", Reach::Direct},
        {"10.77.1.1", "255.0.0.0", "10.255.255.254", Reach::Direct},
        {"192.168.1.130", "255.255.255.128", "192.168.1.129", Reach::Direct},
        {"192.168.1.130", "255.255.255.128", "192.168.1.127", Reach::Foreign},
        {"192.168.1.1", "255.255.255.252", "192.168.1.2", Reach::Direct},
        {"192.168.1.1", "255.255.255.252", "192.168.1.3", Reach::Foreign},
        {"192.168.1.1", "255.255.255.254", "192.168.1.0", Reach::Foreign},   // a /31 has no host but itself
        {"192.168.1.1", "255.255.255.255", "192.168.1.2", Reach::Foreign},   // a /32 has none
        {"172.16.0.1", "255.255.240.0", "172.16.15.254", Reach::Direct},
        {"172.16.0.1", "255.255.240.0", "172.16.16.1", Reach::Foreign},
    };
    for (const Case& c : cases) {
        // The answer names c.local as the address that heard it, which is what ties it to the one
        // network given.
        const Discovery discovery({Network(c.local, c.netmask)}, {DeviceAnswer(1, c.device, c.local)});
        const ReachVerdict verdict = discovery.Of(0);
        EXPECT_EQ(verdict.reach, c.reach) << c.device << " from " << c.local << "/" << c.netmask;
        EXPECT_TRUE(verdict.sharingMacs.empty()) << c.device;
    }
}

TEST(DeviceReachTest, TheSubnetIsThatOfTheLocalAddressThatHeardTheDevice)
{
    const std::vector<LocalNetwork> networks = {Network("10.77.1.1", "255.255.255.0"),
                                                Network("10.77.2.1", "255.255.255.0")};
    // In the subnet of 10.77.2.1, but heard by 10.77.1.1; and heard by a
    // local address whose netmask is not known.
    const Discovery discovery(networks, {DeviceAnswer(1, "10.77.2.5", "10.77.1.1"), DeviceAnswer(2, "10.77.2.6", "10.77.2.1"),
                                         DeviceAnswer(3, "10.77.3.7", "10.77.3.1")});
    EXPECT_EQ(discovery.Of(0).reach, Reach::Foreign);
    EXPECT_EQ(discovery.Of(1).reach, Reach::Direct);
    EXPECT_EQ(discovery.Of(2).reach, Reach::Foreign);
}

TEST(DeviceReachTest, DevicesAtOneAddressAreSharedAndNameTheOthersInTheOrderHeard)
{
    const Discovery discovery({Network("10.77.1.1", "255.255.255.0")},
                              {DeviceAnswer(1, "10.77.1.100", "10.77.1.1"), DeviceAnswer(2, "10.77.1.101", "10.77.1.1"),
                               DeviceAnswer(3, "10.77.1.100", "10.77.1.1"), DeviceAnswer(1, "10.77.1.100", "10.77.1.1"),
                               DeviceAnswer(4, "10.77.1.100", "10.77.1.1")});
    // Stops the test before a missing row is indexed below. Five answers give four rows because
    // MAC 1 answers twice.
    ASSERT_EQ(discovery.devices.Size(), 4u);
    // The first device became shared when the later ones answered; a
    // repeated answer of one MAC address shares nothing.
    EXPECT_EQ(discovery.Of(0).reach, Reach::Shared);
    // A device's own MAC address is left out and each other one appears once. At .100 the order
    // heard is 1, 3, 1, 4, which leaves 3 and 4 for MAC 1.
    EXPECT_EQ(discovery.Of(0).sharingMacs, (std::vector<uint64_t>{Mac(3), Mac(4)}));
    EXPECT_EQ(discovery.Of(1).reach, Reach::Direct);
    EXPECT_EQ(discovery.Of(2).sharingMacs, (std::vector<uint64_t>{Mac(1), Mac(4)}));
    EXPECT_EQ(discovery.Of(3).sharingMacs, (std::vector<uint64_t>{Mac(1), Mac(3)}));
}

// The verdict and the list are independent: sharingMacs can be filled when reach is not Shared, so
// code that wants the other MAC addresses must read the list itself.
TEST(DeviceReachTest, ForeignWinsOverSharedAndStillNamesTheOthers)
{
    const Discovery discovery({Network("10.77.1.1", "255.255.255.0")},
                              {DeviceAnswer(1, "10.77.9.100", "10.77.1.1"), DeviceAnswer(2, "10.77.9.100", "10.77.1.1")});
    EXPECT_EQ(discovery.Of(0).reach, Reach::Foreign);
    EXPECT_EQ(discovery.Of(0).sharingMacs, std::vector<uint64_t>{Mac(2)});
    EXPECT_EQ(discovery.Of(1).reach, Reach::Foreign);
    EXPECT_EQ(discovery.Of(1).sharingMacs, std::vector<uint64_t>{Mac(1)});
}

TEST(DeviceReachTest, AMacHeardFromTwoAddressesIsListedAtTheFirstAndSharesTheSecond)
{
    // A host with two interfaces on one segment answers from .10 and .11;
    // another device answers from .11.
    Discovery discovery({Network("10.77.1.1", "255.255.255.0")},
                        {DeviceAnswer(1, "10.77.1.10", "10.77.1.1"), DeviceAnswer(1, "10.77.1.11", "10.77.1.1"),
                         DeviceAnswer(2, "10.77.1.11", "10.77.1.1")});
    ASSERT_EQ(discovery.devices.Size(), 2u);
    EXPECT_EQ(DottedText(discovery.devices[0].ipAddress), "10.77.1.10");
    // Only MAC 1 answered from .10, so its row is direct; its second address does not count
    // against it.
    EXPECT_EQ(discovery.Of(0).reach, Reach::Direct);
    EXPECT_EQ(discovery.Of(1).reach, Reach::Shared);
    // Row 1 is MAC 2 at .11. MAC 1 is named here although no row shows it at .11, because reach
    // heard that answer and the table dropped it.
    EXPECT_EQ(discovery.Of(1).sharingMacs, std::vector<uint64_t>{Mac(1)});

    // After clearing, only MAC 2 is replayed at .11, so nothing shares the address any more. The
    // direct verdict also needs the network to have survived the clearing; without it the device
    // would be foreign.
    discovery.reach.ClearAnswers();
    discovery.reach.Heard(discovery.devices[1]);
    EXPECT_EQ(discovery.Of(1).reach, Reach::Direct);
    EXPECT_EQ(discovery.reach.Networks().size(), 1u);
}

TEST(DeviceReachTest, SubnetTextIsTheNetworkAddressAndThePrefixLength)
{
    struct Case {
        const char* address;
        const char* netmask;
        const char* text;
    };
    const Case cases[] = {
        {"10.77.1.1", "255.255.255.0", "10.77.1.0/24"},
        {"10.77.1.1", "255.255.0.0", "10.77.0.0/16"},
        {"192.168.1.130", "255.255.255.128", "192.168.1.128/25"},
        {"172.16.9.1", "255.255.240.0", "172.16.0.0/20"},
        {"192.168.1.1", "255.255.255.254", "192.168.1.0/31"},
        {"192.168.1.1", "255.255.255.255", "192.168.1.1/32"},
        {"10.77.1.1", "0.0.0.0", "0.0.0.0/0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubnetText(Network(c.address, c.netmask).Subnet()), c.text) << c.address << "/" << c.netmask;
}

TEST(DeviceReachTest, TheNetworkOfADeviceIsThatOfTheLocalAddressThatHeardIt)
{
    const DeviceReach reach({Network("10.77.1.1", "255.255.255.0"), Network("10.77.2.1", "255.255.0.0")});
    // The device's own address lies in the first network as well, so only a lookup by local
    // address returns the second. The result points into Networks() and is not a copy.
    const LocalNetwork* second = reach.NetworkOf(DeviceAnswer(1, "10.77.1.5", "10.77.2.1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, &reach.Networks()[1]);
    // Null when no network has the local address, so a caller must check before using the result.
    EXPECT_EQ(reach.NetworkOf(DeviceAnswer(1, "10.77.1.5", "10.77.3.1")), nullptr);
}

TEST(DeviceReachTest, EachDeviceOfUnknownMacSharesItsAddressWithEveryOtherThere)
{
    // HeardWithoutMac counts devices, not MAC addresses: each call adds one more at the address,
    // even though they all have the key 0. At .100 this ends with two unknown devices and MAC 1.
    DeviceReach reach({Network("10.77.1.1", "255.255.255.0")});
    const DeviceInfo known = DeviceAnswer(1, "10.77.1.100");
    const DeviceInfo unknown = UnknownMacAt("10.77.1.100");
    const DeviceInfo alone = UnknownMacAt("10.77.1.101");
    EXPECT_FALSE(reach.AnsweredFrom(known.ipAddress));
    reach.HeardWithoutMac(known.ipAddress);
    EXPECT_TRUE(reach.AnsweredFrom(known.ipAddress));
    // The one unknown device heard so far is the device being asked about, so it shares with
    // nobody.
    EXPECT_EQ(reach.Of(unknown).reach, Reach::Direct);
    reach.Heard(known);
    reach.HeardWithoutMac(known.ipAddress);
    reach.HeardWithoutMac(alone.ipAddress);
    EXPECT_EQ(reach.Of(known).reach, Reach::Shared);
    EXPECT_EQ(reach.Of(known).sharingMacs, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(reach.Of(unknown).reach, Reach::Shared);
    // One zero is left out for the device itself and the other stays, so two unknown devices at
    // one address still name each other.
    EXPECT_EQ(reach.Of(unknown).sharingMacs, (std::vector<uint64_t>{Mac(1), 0}));
    EXPECT_EQ(reach.Of(alone).reach, Reach::Direct);
}

TEST(DeviceReachTest, AnAnswerCarryingAnAllZeroMacCountsOnceLikeAnyMac)
{
    // What the GUI hears when address resolution fails: a repeated answer
    // shares nothing, another MAC address does.
    const DeviceInfo zero = UnknownMacAt("10.77.1.100");
    // Here the zero MAC address goes through Heard, which counts it once however often it answers.
    // Reported through HeardWithoutMac, three answers would have counted as three devices.
    const Discovery discovery({Network("10.77.1.1", "255.255.255.0")},
                              {zero, zero, DeviceAnswer(1, "10.77.1.101"), zero});
    EXPECT_EQ(discovery.Of(0).reach, Reach::Direct);
    Discovery shared({Network("10.77.1.1", "255.255.255.0")}, {zero, DeviceAnswer(1, "10.77.1.100"), zero});
    EXPECT_EQ(shared.Of(0).sharingMacs, std::vector<uint64_t>{Mac(1)});
    EXPECT_EQ(shared.Of(1).sharingMacs, std::vector<uint64_t>{0});
}

// Routed needs an address outside the local subnets and a unicast request before each answer. A
// single answer that came without one makes the address foreign, whichever came first.
TEST(DeviceReachTest, AnAddressOutsideEveryLocalSubnetThatAnsweredOnlyAUnicastIsRouted)
{
    // Two local networks; answers heard by 10.77.1.1, the route's source.
    const std::vector<LocalNetwork> networks = {Network("10.77.1.1", "255.255.255.0"),
                                                Network("10.77.2.1", "255.255.255.0")};
    struct Case {
        const char* name;
        const char* device;
        std::vector<bool> answers;  // each answer from it: after a unicast request to it?
        Reach reach;
    };
    const Case cases[] = {
        {"behind a router", "10.20.1.7", {true}, Reach::Routed},
        {"asked twice, answered twice", "10.20.1.7", {true, true}, Reach::Routed},
        {"answered the broadcast before its unicast", "10.20.1.7", {false, true}, Reach::Foreign},
        {"answered the broadcast after its unicast", "10.20.1.7", {true, false}, Reach::Foreign},
        {"never asked by unicast", "10.20.1.7", {false}, Reach::Foreign},
        {"in the subnet that heard it", "10.77.1.9", {true}, Reach::Direct},
        {"in another local subnet", "10.77.2.9", {true}, Reach::Foreign},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DeviceInfo answer = DeviceAnswer(1, test.device);
        answer.localAddress = NetworkValueOf("10.77.1.1");
        DeviceReach reach(networks);
        for (const bool asked : test.answers) {
            reach.AnswerCame(answer.ipAddress, asked);
            reach.Heard(answer);
        }
        EXPECT_EQ(reach.Of(answer).reach, test.reach);
        EXPECT_EQ(reach.Of(answer).sharingMacs, std::vector<uint64_t>{});
    }
}

TEST(DeviceReachTest, ARoutedAddressThatTwoMacsAnsweredFromNamesTheOtherAndForgetsWithTheAnswers)
{
    DeviceReach reach({Network("10.77.1.1", "255.255.255.0")});
    DeviceInfo first = DeviceAnswer(1, "10.20.1.7");
    DeviceInfo second = DeviceAnswer(2, "10.20.1.7");
    first.localAddress = second.localAddress = NetworkValueOf("10.77.1.1");
    for (const DeviceInfo& answer : {first, second}) {
        reach.AnswerCame(answer.ipAddress, true);
        reach.Heard(answer);
    }
    // Two MAC addresses at a routed address do not turn it into Shared; the second shows up in the
    // list alone.
    EXPECT_EQ(reach.Of(first).reach, Reach::Routed);
    EXPECT_EQ(reach.Of(first).sharingMacs, std::vector<uint64_t>{MacKey(second.macAddress)});
    reach.ClearAnswers();
    // Clearing also forgets that the answers followed unicast requests, and without that an
    // address outside the subnet is merely foreign.
    EXPECT_EQ(reach.Of(first).reach, Reach::Foreign);
    EXPECT_EQ(std::string(ReachName(Reach::Routed)), "routed");
}
