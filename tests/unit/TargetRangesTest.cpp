/*
 * Checks how target texts become a set of IPv4 addresses to ask, from parsing through counting to
 * ordering. Ranges parses the texts, and its result goes to AskedCount for the number of distinct
 * addresses, to SpreadOrder for the sequence they are asked in, or through the count to
 * TargetLimitError for the size limit of a run. The parsers return an empty optional on bad input
 * and put the reason in the error string, whose exact wording is compared here, so a reworded
 * message needs its table row changed too.
 */
#include "engine/TargetRanges.h"

#include "config/NetworkSettings.h"
#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A text that does not parse is recorded as a test failure and left out. EXPECT is used because
// the ASSERT macros return without a value and so cannot stand in a function that returns one.
std::vector<TargetRange> Ranges(const std::vector<std::string>& texts)
{
    std::vector<TargetRange> ranges;
    for (const std::string& text : texts) {
        std::string error;
        const std::optional<TargetRange> range = ParseTargetRange(text, error);
        EXPECT_TRUE(range) << text << ": " << error;
        // Dereferencing an empty optional is undefined, and EXPECT_TRUE above does not stop the
        // function.
        if (range)
            ranges.push_back(*range);
    }
    return ranges;
}

// Turns addresses into dotted text in the order given, so a failed comparison prints readable
// addresses.
std::vector<std::string> Texts(const std::vector<uint32_t>& addresses)
{
    std::vector<std::string> texts;
    for (const uint32_t address : addresses)
        texts.push_back(DottedText(address));
    return texts;
}

}  // namespace

TEST(TargetRangesTest, CountsWhatIsAsked)
{
    struct Case {
        std::vector<std::string> targets;
        uint64_t asked;
    };
    const Case cases[] = {
        {{"10.20.0.5"}, 1},
        {{"10.20.0.0/22"}, 1022},             // its network and broadcast addresses skipped
        {{"10.20.0.0/24"}, 254},
        {{"10.20.0.0/30"}, 2},
        {{"10.20.0.0/31"}, 2},                // no network nor broadcast address
        {{"10.20.0.7/32"}, 1},
        {{"10.20.0.10-10.20.0.99"}, 90},
        {{"10.20.0.0-10.20.0.255"}, 256},     // a range asks its ends
        {{"10.20.0.0/24", "10.20.0.10-10.20.0.99"}, 254},  // asked once
        {{"10.20.0.0/24", "10.20.0.0"}, 255},  // named on its own: asked
        {{"10.20.0.0/24", "10.20.1.0/24"}, 508},
        {{"0.0.0.0"}, 0},
        {{"127.0.0.1"}, 0},
        {{"126.255.255.250-128.0.0.5"}, 12},  // loopback left out of a range
        {{"224.0.0.1"}, 0},
        {{"239.255.255.255-240.0.0.1"}, 2},   // multicast's end
        {{"255.255.255.255"}, 0},
        {{"0.0.0.0/0"}, 0xffffffffull - 0x01000000 - 0x10000000 - 1},
        {{"10.0.0.0/8"}, 0x00fffffe},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.targets.front());
        EXPECT_EQ(AskedCount(Ranges(test.targets)), test.asked);
    }
}

TEST(TargetRangesTest, RejectsWhatIsNoRange)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"10.20.0", "The target '10.20.0' is neither an IPv4 address (10.20.0.5), a CIDR block (10.20.0.0/22) "
                    "nor a range (10.20.0.10-10.20.0.99)."},
        {"", "The target '' is neither an IPv4 address (10.20.0.5), a CIDR block (10.20.0.0/22) nor a range "
             "(10.20.0.10-10.20.0.99)."},
        {"10.20.0.0/33", "The target '10.20.0.0/33' is not a CIDR block (10.20.0.0/22): an address, /, and a "
                         "prefix length from 0 to 32."},
        {"10.20.0.0/022", "The target '10.20.0.0/022' is not a CIDR block (10.20.0.0/22): an address, /, and a "
                          "prefix length from 0 to 32."},
        {"10.20.1.0/22", "The target '10.20.1.0/22' has bits set after its prefix; its block starts at "
                         "10.20.0.0."},
        {"10.20.0.9-10.20.0.1", "The range '10.20.0.9-10.20.0.1' ends before it starts."},
        {"10.20.0.1-", "The target '10.20.0.1-' is not a range of two addresses (10.20.0.10-10.20.0.99)."},
        {"10.20.0.1 - 10.20.0.3", "The target '10.20.0.1 - 10.20.0.3' is not a range of two addresses "
                                  "(10.20.0.10-10.20.0.99)."},
    };
    for (const Case& test : cases) {
        // A fresh string for each case, so that a message left by the previous one cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(ParseTargetRange(test.text, error)) << test.text;
        EXPECT_EQ(error, test.error);
    }
}

TEST(TargetRangesTest, ReadsATargetsFile)
{
    std::string error;
    // Covers a comment line, a blank line, leading spaces, a comment after a target and a CRLF
    // line end; three targets remain.
    const auto ranges = ParseTargetsText("# the plant\n10.20.0.0/24\n\n  10.30.0.5  # the press\r\n"
                                         "10.30.0.10-10.30.0.12\n",
                                         error);
    ASSERT_TRUE(ranges) << error;
    // 254 from the /24, 1 for the single address and 3 for the range, whose ends count.
    EXPECT_EQ(AskedCount(*ranges), 254u + 1 + 3);

    // One bad line fails the whole text, and the message gives its number counted from 1.
    EXPECT_FALSE(ParseTargetsText("10.20.0.0/24\n10.30.0.x\n", error));
    EXPECT_EQ(error, "Line 2 of the targets file: The target '10.30.0.x' is neither an IPv4 address "
                     "(10.20.0.5), a CIDR block (10.20.0.0/22) nor a range (10.20.0.10-10.20.0.99).");
    // A text with nothing but comments is a success with an empty list, which differs from the
    // empty optional of a failure.
    ASSERT_TRUE(ParseTargetsText("# nothing\n", error));
    EXPECT_TRUE(ParseTargetsText("# nothing\n", error)->empty());
}

TEST(TargetRangesTest, Limits)
{
    // The limits are inclusive: 4096 and 65536 pass, one more is refused. The message names
    // --allow-large only while that option is not yet given.
    EXPECT_FALSE(TargetLimitError(4096, false));
    EXPECT_EQ(TargetLimitError(4097, false),
              "The targets hold 4097 addresses to ask; at most 4096 are asked in one run (65536 with "
              "--allow-large).");
    EXPECT_FALSE(TargetLimitError(65536, true));
    EXPECT_EQ(TargetLimitError(65537, true), "The targets hold 65537 addresses to ask; at most 65536 are asked in "
                                             "one run.");
    // A /20 is 4094 addresses, a /19 too many; a /16 fits with --allow-large.
    EXPECT_FALSE(TargetLimitError(AskedCount(Ranges({"10.20.0.0/20"})), false));
    EXPECT_TRUE(TargetLimitError(AskedCount(Ranges({"10.20.0.0/19"})), false));
    EXPECT_FALSE(TargetLimitError(AskedCount(Ranges({"10.20.0.0/16"})), true));
    // The /16 gives 65534 addresses and the range 3 more: 65537, one over the larger limit.
    EXPECT_TRUE(TargetLimitError(AskedCount(Ranges({"10.20.0.0/16", "10.21.0.0-10.21.0.2"})), true));
}

TEST(TargetRangesTest, SpreadOrderOfSmallRanges)
{
    struct Case {
        std::vector<std::string> targets;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{"10.0.0.1"}, {"10.0.0.1"}},
        {{"10.0.0.1-10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}},
        // 14 addresses, 9 apart each time (modulo 14)
        {{"10.0.0.0/28"},
         {"10.0.0.1", "10.0.0.10", "10.0.0.5", "10.0.0.14", "10.0.0.9", "10.0.0.4", "10.0.0.13", "10.0.0.8",
          "10.0.0.3", "10.0.0.12", "10.0.0.7", "10.0.0.2", "10.0.0.11", "10.0.0.6"}},
        {{"10.1.0.1-10.1.0.3", "10.2.0.1-10.2.0.3", "10.3.0.1-10.3.0.2"},
         {"10.1.0.1", "10.2.0.3", "10.1.0.3", "10.3.0.2", "10.2.0.2", "10.1.0.2", "10.3.0.1", "10.2.0.1"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.targets.front());
        EXPECT_EQ(Texts(SpreadOrder(Ranges(test.targets))), test.order);
    }
}

TEST(TargetRangesTest, SpreadOrderAsksEachOnceAndNeverTheNeighbour)
{
    // The targets span several /24 networks, since within a single one neighbours in the order
    // could not differ. The middle one starts and ends inside a /24, so its networks are of
    // unequal size.
    for (const char* target : {"10.20.0.0/22", "10.20.0.10-10.20.3.99", "10.20.0.0/20"}) {
        SCOPED_TRACE(target);
        const std::vector<TargetRange> ranges = Ranges({target});
        const std::vector<uint32_t> order = SpreadOrder(ranges);
        EXPECT_EQ(order.size(), AskedCount(ranges));
        // A set drops duplicates, so equal sizes mean that no address comes twice.
        EXPECT_EQ(std::set<uint32_t>(order.begin(), order.end()).size(), order.size());
        for (std::size_t i = 1; i < order.size(); ++i) {
            // Shifting out the last octet leaves the /24 network. ASSERT ends the test at the
            // first pair that breaks the rule instead of reporting thousands.
            ASSERT_NE(ToDialogValue(order[i - 1]) >> 8, ToDialogValue(order[i]) >> 8)
                << "two requests in a row into one /24: " << DottedText(order[i]);
        }
    }
}
