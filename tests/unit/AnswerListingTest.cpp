/*
 * Tests how discovery answers become a list of devices when some answers carry no MAC address.
 * Such a short answer may take the MAC address that a neighbour table holds for its IP address,
 * and loses it again when another device proves to share that IP address or MAC address. The
 * Listing helper feeds in the answers, supplies the table and counts the lookups. One answer can
 * change what is known of an earlier device, which is then told again, so the order of the Take
 * calls is part of each scenario.
 */
#include "engine/AnswerListing.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"
#include "tests/unit/DeviceAnswer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// This is the MAC address of a Full(0x0A, ...) answer; the two must agree, since the tests compare
// them.
constexpr uint64_t FullMac = 0x001A2B3C4D0Au;
// No answer carries this MAC address; it reaches the listing through the neighbour table alone.
constexpr uint64_t ShortOwnMac = 0x001A2B3C4D0Bu;

// A full answer: its MAC address ends in `lastMacByte`, and it is configurable.
DeviceInfo Full(uint8_t lastMacByte, const char* ip)
{
    DeviceInfo info = DeviceAnswer(lastMacByte, ip);
    info.version = FirstConfigurableVersion;
    return info;
}

// A short answer: no MAC address, no version, only a serial number.
DeviceInfo Short(const char* ip, uint8_t serial = 7)
{
    // Zeroing the record matters: the MAC address of zero is what makes Listing::Take pass the
    // answer as AcceptedWithoutMac.
    DeviceInfo info = {};
    info.ipAddress = NetworkValueOf(ip);
    info.localAddress = NetworkValueOf("10.77.1.1");
    info.serialNumber = serial;
    return info;
}

// A listing with a neighbour table of the test's own; each device told is
// written down as "IP MAC".
struct Listing {
    std::vector<std::string> Take(const DeviceInfo& answer)
    {
        const ReplyDecoding decoding =
            MacKey(answer.macAddress) == 0 ? ReplyDecoding::AcceptedWithoutMac : ReplyDecoding::Accepted;
        std::vector<std::string> told;
        // The result may name earlier devices besides the new one. Each is turned into text at
        // once, so the expectations keep no pointers across a later Take.
        for (const DeviceInfo* device : listing.Take(answer, decoding, lookup))
            told.push_back(Text(*device));
        return told;
    }
    static std::string Text(const DeviceInfo& device)
    {
        return DottedText(device.ipAddress) + " " + MacAddressAscii(device);
    }
    const DeviceInfo& operator[](std::size_t index) const { return listing.Devices()[index]; }
    ReachVerdict Of(std::size_t index) const { return listing.Reachability().Of((*this)[index]); }

    std::map<uint32_t, uint64_t> neighbours;
    int lookups = 0;
    // The lookup counts calls that find nothing too. It captures this, so a Listing must not be
    // copied or moved: the copy's lookup would still use the first one's table and counter.
    NeighbourLookup lookup = [this](uint32_t ip) -> std::optional<uint64_t> {
        ++lookups;
        const auto found = neighbours.find(ip);
        return found == neighbours.end() ? std::nullopt : std::optional<uint64_t>(found->second);
    };
    AnswerListing listing{{{NetworkValueOf("10.77.1.1"), NetworkValueOf("255.255.255.0")}}};
};

// The text of a MAC address of zero, which stands for one that is not known.
const std::string Unknown = "00-00-00-00-00-00";

}  // namespace

TEST(AnswerListingTest, AShortAndAFullAnswerAtOneAddressAreTwoDevicesInEitherOrder)
{
    const struct {
        const char* what;
        bool shortFirst;
        uint64_t neighbour;  // the MAC address the neighbour table holds for the address
    } cases[] = {
        {"short first, the table holding the full one's MAC", true, FullMac},
        {"short first, the table holding another MAC", true, ShortOwnMac},
        {"full first, the table holding the full one's MAC", false, FullMac},
        {"full first, the table holding another MAC", false, ShortOwnMac},
    };
    for (const auto& c : cases) {
        Listing listing;
        listing.neighbours[NetworkValueOf("10.77.1.100")] = c.neighbour;
        const std::string held = "10.77.1.100 " + MacKeyAscii(c.neighbour);
        if (c.shortFirst) {
            // Alone at its address so far: it takes the table's MAC address,
            // and loses it when the full answer comes.
            EXPECT_EQ(listing.Take(Short("10.77.1.100")), std::vector<std::string>{held}) << c.what;
            EXPECT_TRUE(listing.listing.HoldsNeighbourMac(listing[0])) << c.what;
            // The earlier short device comes first, now without its MAC address, and then the full
            // one.
            EXPECT_EQ(listing.Take(Full(0x0A, "10.77.1.100")),
                      (std::vector<std::string>{"10.77.1.100 " + Unknown, "10.77.1.100 00-1A-2B-3C-4D-0A"}))
                << c.what;
        } else {
            EXPECT_EQ(listing.Take(Full(0x0A, "10.77.1.100")),
                      std::vector<std::string>{"10.77.1.100 00-1A-2B-3C-4D-0A"});
            EXPECT_EQ(listing.Take(Short("10.77.1.100")), std::vector<std::string>{"10.77.1.100 " + Unknown});
            // No lookup is needed: the full answer brings its own MAC address, and the short one
            // comes to an address already answered from.
            EXPECT_EQ(listing.lookups, 0) << c.what;
        }
        ASSERT_EQ(listing.listing.Devices().Size(), 2u) << c.what;
        // Devices stay in the order of their first answers, so the full one is second when the
        // short one came first.
        const std::size_t full = c.shortFirst ? 1 : 0;
        const std::size_t shortOne = 1 - full;
        EXPECT_EQ(MacKey(listing[full].macAddress), FullMac) << c.what;
        EXPECT_TRUE(IsConfigurable(listing[full].version)) << c.what;
        EXPECT_EQ(listing.Of(full).reach, Reach::Shared) << c.what;
        // The zero is the other device at this address, whose MAC address is unknown.
        EXPECT_EQ(listing.Of(full).sharingMacs, std::vector<uint64_t>{0}) << c.what;
        EXPECT_EQ(MacKey(listing[shortOne].macAddress), 0u) << c.what;
        EXPECT_EQ(listing[shortOne].serialNumber, 7) << c.what;
        EXPECT_EQ(listing.Of(shortOne).reach, Reach::Shared) << c.what;
        EXPECT_EQ(listing.Of(shortOne).sharingMacs, std::vector<uint64_t>{FullMac}) << c.what;
        EXPECT_FALSE(listing.listing.HoldsNeighbourMac(listing[shortOne])) << c.what;
    }
}

TEST(AnswerListingTest, AShortAnswerAloneAtItsAddressTakesTheNeighbourMac)
{
    Listing listing;
    listing.neighbours[NetworkValueOf("10.77.1.100")] = ShortOwnMac;
    EXPECT_EQ(listing.Take(Short("10.77.1.100")), std::vector<std::string>{"10.77.1.100 00-1A-2B-3C-4D-0B"});
    // The same answer again (heard twice, or sent twice) is the same device.
    DeviceInfo again = Short("10.77.1.100");
    // Another local address is the one difference from the first answer. It must not make a new
    // device, and the lookup count stays at 1.
    again.localAddress = NetworkValueOf("10.77.1.9");
    EXPECT_TRUE(listing.Take(again).empty());
    EXPECT_EQ(listing.lookups, 1);
    ASSERT_EQ(listing.listing.Devices().Size(), 1u);
    EXPECT_EQ(listing.Of(0).reach, Reach::Direct);
    EXPECT_TRUE(listing.listing.HoldsNeighbourMac(listing[0]));
    // Without a neighbour entry the MAC address is unknown; two such devices
    // at two addresses are both listed, and each is alone at its address.
    EXPECT_EQ(listing.Take(Short("10.77.1.101")), std::vector<std::string>{"10.77.1.101 " + Unknown});
    EXPECT_EQ(listing.Take(Short("10.77.1.102")), std::vector<std::string>{"10.77.1.102 " + Unknown});
    EXPECT_EQ(listing.Of(1).reach, Reach::Direct);
    EXPECT_EQ(listing.Of(2).reach, Reach::Direct);
    EXPECT_FALSE(listing.listing.HoldsNeighbourMac(listing[1]));
}

TEST(AnswerListingTest, AShortAnswerNeverKeepsAMacThatAnotherDeviceHasOrShowsLater)
{
    // Already listed at another address.
    Listing before;
    before.neighbours[NetworkValueOf("10.77.1.100")] = FullMac;
    before.Take(Full(0x0A, "10.77.1.50"));
    EXPECT_EQ(before.Take(Short("10.77.1.100")), std::vector<std::string>{"10.77.1.100 " + Unknown});
    // The table gives .100 to FullMac, so the verdict is Shared although the full device answered
    // from .50. That device stays Direct, because nothing else claims its address.
    EXPECT_EQ(before.Of(1).reach, Reach::Shared);
    EXPECT_EQ(before.Of(1).sharingMacs, std::vector<uint64_t>{FullMac});
    EXPECT_EQ(before.Of(0).reach, Reach::Direct);

    // Answering from another address later.
    Listing after;
    after.neighbours[NetworkValueOf("10.77.1.100")] = FullMac;
    after.Take(Short("10.77.1.100"));
    // The full answer takes its MAC address back from the short device at .100, which is told
    // first as changed; the new device follows.
    EXPECT_EQ(after.Take(Full(0x0A, "10.77.1.50")),
              (std::vector<std::string>{"10.77.1.100 " + Unknown, "10.77.1.50 00-1A-2B-3C-4D-0A"}));
    EXPECT_EQ(after.Of(0).reach, Reach::Shared);
    EXPECT_EQ(after.Of(0).sharingMacs, std::vector<uint64_t>{FullMac});
    EXPECT_EQ(after.Of(1).reach, Reach::Direct);

    // The table holding one MAC address for two addresses: neither short
    // answer's device keeps it.
    Listing twice;
    twice.neighbours[NetworkValueOf("10.77.1.100")] = ShortOwnMac;
    twice.neighbours[NetworkValueOf("10.77.1.101")] = ShortOwnMac;
    twice.Take(Short("10.77.1.100"));
    // Here the new device is told first and the one that loses its MAC address second, the reverse
    // of the order for a full answer above.
    EXPECT_EQ(twice.Take(Short("10.77.1.101")),
              (std::vector<std::string>{"10.77.1.101 " + Unknown, "10.77.1.100 " + Unknown}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(MacKey(twice[i].macAddress), 0u) << i;
        // Both verdicts still name the MAC address from the table, though neither device shows it
        // as its own.
        EXPECT_EQ(twice.Of(i).sharingMacs, std::vector<uint64_t>{ShortOwnMac}) << i;
    }
}

TEST(AnswerListingTest, DifferentShortAnswersAtOneAddressAreDevicesOfUnknownMacSharingIt)
{
    Listing listing;
    listing.neighbours[NetworkValueOf("10.77.1.100")] = ShortOwnMac;
    listing.Take(Short("10.77.1.100", 1));
    // The serial number tells the two apart. The first had taken the table's MAC address and loses
    // it, so both are told.
    EXPECT_EQ(listing.Take(Short("10.77.1.100", 2)),
              (std::vector<std::string>{"10.77.1.100 " + Unknown, "10.77.1.100 " + Unknown}));
    EXPECT_TRUE(listing.Take(Short("10.77.1.100", 1)).empty());
    EXPECT_TRUE(listing.Take(Short("10.77.1.100", 2)).empty());
    ASSERT_EQ(listing.listing.Devices().Size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(listing[i].serialNumber, i + 1);
        EXPECT_EQ(listing.Of(i).reach, Reach::Shared) << i;
        EXPECT_EQ(listing.Of(i).sharingMacs, std::vector<uint64_t>{0}) << i;
    }
    // The second answer came to an address already answered from, and the repeats were known, so
    // the table was asked once.
    EXPECT_EQ(listing.lookups, 1);
}

TEST(AnswerListingTest, ClearForgetsTheDevicesAndTheAnswers)
{
    Listing listing;
    listing.neighbours[NetworkValueOf("10.77.1.100")] = FullMac;
    listing.Take(Full(0x0A, "10.77.1.100"));
    listing.Take(Short("10.77.1.100"));
    // This goes past the helper, which has no way to pass Dropped. A dropped answer yields no
    // device, whatever the record holds.
    EXPECT_TRUE(listing.listing.Take(Short("10.77.1.100"), ReplyDecoding::Dropped, listing.lookup).empty());
    listing.listing.Clear();
    EXPECT_TRUE(listing.listing.Devices().Empty());
    EXPECT_FALSE(listing.listing.Reachability().AnsweredFrom(NetworkValueOf("10.77.1.100")));
    // Clear forgets devices and answers but keeps the local network given at construction.
    EXPECT_EQ(listing.listing.Reachability().Networks().size(), 1u);
    // As in a new discovery: alone at its address, it takes the table's MAC.
    EXPECT_EQ(listing.Take(Short("10.77.1.100")), std::vector<std::string>{"10.77.1.100 00-1A-2B-3C-4D-0A"});
}
