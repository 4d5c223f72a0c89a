/*
 * Checks the rules for the values of a settings change: how dotted texts and netmasks are read,
 * whether a static address, netmask and gateway fit together, how a change is completed from the
 * device's current configuration, and how a device's differences from a plan are put into words.
 * No transport takes part; the functions work on values handed to them. Messages are compared as
 * whole texts, so a change of wording fails here too.
 */
#include "engine/SettingsValues.h"

#include "discovery/Ipv4Address.h"

#include "tests/unit/ConfigTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// EXPECT_TRUE notes the failure and goes on, because the ASSERT macros cannot be used in a
// function that returns a value. A mistyped text in a table is therefore named in the output and
// continues as 0, without reading an empty optional.
uint32_t Ip(const char* text)
{
    const std::optional<uint32_t> value = ParseDottedText(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(0);
}

}  // namespace

TEST(SettingsValuesTest, StrictDottedTextTellsZeroFromBadText)
{
    EXPECT_EQ(ParseDottedText("0.0.0.0"), std::optional<uint32_t>(0u));
    EXPECT_EQ(DottedText(*ParseDottedText("255.255.255.255")), "255.255.255.255");
    EXPECT_EQ(DottedText(*ParseDottedText("10.0.200.9")), "10.0.200.9");
    // Accepted are exactly four decimal parts from 0 to 255 joined by single dots. Signs, spaces,
    // leading zeros, hex, a prefix length or anything after the last digit make the whole text
    // invalid, rather than being skipped or cut off.
    for (const char* text : {"", "192.168.1.300", "router.local", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4",
                             "01.2.3.4", "1..3.4", "-1.2.3.4", "+1.2.3.4", "1.2.3.4x", "1234.1.1.1", "1.2.3.4/24",
                             "0x1.2.3.4", "1.2.3.", ".1.2.3"}) {
        EXPECT_FALSE(ParseDottedText(text).has_value()) << '"' << text << '"';
        EXPECT_EQ(NetworkValueOf(text), 0u) << '"' << text << '"';
    }
}

TEST(SettingsValuesTest, PrefixesAndContiguousNetmasks)
{
    struct Case {
        unsigned prefix;
        const char* netmask;
    };
    // Prefix 23 is 16 + 7 one bits: two bytes of 255, then a byte with its 7 high bits set,
    // 128+64+32+16+8+4+2 = 254, which gives 255.255.254.0.
    const Case cases[] = {
        {1, "128.0.0.0"}, {8, "255.0.0.0"}, {23, "255.255.254.0"}, {24, "255.255.255.0"},
        {30, "255.255.255.252"}, {31, "255.255.255.254"}, {32, "255.255.255.255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DottedText(NetmaskOfPrefix(c.prefix)), c.netmask) << c.prefix;
        EXPECT_TRUE(IsContiguousNetmask(Ip(c.netmask))) << c.netmask;
    }
    for (const char* netmask : {"0.0.0.0", "255.0.255.0", "255.255.255.253", "0.255.255.255", "254.255.255.0",
                                "255.255.0.255", "1.0.0.0"})
        EXPECT_FALSE(IsContiguousNetmask(Ip(netmask))) << netmask;
}

TEST(SettingsValuesTest, StaticSettingsChecks)
{
    struct Case {
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* problem;  // nullptr: accepted
    };
    const Case cases[] = {
        {"10.1.2.3", "255.255.255.0", "10.1.2.1", nullptr},
        {"10.1.2.3", "255.255.255.0", "0.0.0.0", nullptr},
        {"10.1.2.3", "255.255.255.0", "10.1.2.254", nullptr},
        {"10.1.3.254", "255.255.254.0", "10.1.2.0", "The gateway 10.1.2.0 is the network or broadcast address of "
                                                    "the subnet 10.1.2.0/23."},
        {"10.1.3.254", "255.255.254.0", "10.1.2.255", nullptr},  // x.255 is a host in a /23
        {"10.1.2.1", "255.255.255.252", "10.1.2.2", nullptr},
        {"10.1.2.3", "255.0.255.0", "0.0.0.0", "The netmask 255.0.255.0 is not contiguous."},
        {"10.1.2.3", "0.0.0.0", "0.0.0.0", "The netmask 0.0.0.0 is not contiguous."},
        {"10.1.2.0", "255.255.255.0", "0.0.0.0", "The address 10.1.2.0 is the network address of the subnet "
                                                 "10.1.2.0/24."},
        {"10.1.2.255", "255.255.255.0", "0.0.0.0", "The address 10.1.2.255 is the broadcast address of the subnet "
                                                   "10.1.2.0/24."},
        {"0.0.0.0", "255.255.255.0", "0.0.0.0", "The address 0.0.0.0 is the network address of the subnet "
                                                "0.0.0.0/24."},
        {"10.1.2.3", "255.255.255.255", "0.0.0.0", "The address 10.1.2.3 is the network address of the subnet "
                                                   "10.1.2.3/32."},
        {"10.1.2.2", "255.255.255.254", "0.0.0.0", "The address 10.1.2.2 is the network address of the subnet "
                                                   "10.1.2.2/31."},
        {"10.1.2.3", "255.255.255.0", "10.1.2.3", "The gateway 10.1.2.3 is the address itself."},
        {"10.1.2.3", "255.255.255.0", "10.1.3.1", "The gateway 10.1.3.1 is not inside the subnet 10.1.2.0/24."},
        {"10.1.2.3", "255.255.255.0", "10.1.2.255", "The gateway 10.1.2.255 is the network or broadcast address "
                                                    "of the subnet 10.1.2.0/24."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckStaticSettings(Ip(c.address), Ip(c.netmask), Ip(c.gateway)), c.problem ? c.problem : "")
            << c.address << " " << c.netmask << " " << c.gateway;
}

TEST(SettingsValuesTest, WhatIsNotGivenComesFromTheDevice)
{
    // The device is in dhcp mode, so the expected mode 0 in the static cases has to come from the
    // change and not from the device.
    const NetworkConfig current = ConfigTexts(1, "10.1.2.3", "255.255.255.0", "10.1.2.1");
    struct Case {
        SettingsChange change;
        int mode;
        const char* address;
        const char* netmask;
        const char* gateway;
        bool accepted;
    };
    const Case cases[] = {
        {{true, {}, {}, {}}, 1, "10.1.2.3", "255.255.255.0", "10.1.2.1", true},
        {{false, Ip("10.1.2.9"), {}, {}}, 0, "10.1.2.9", "255.255.255.0", "10.1.2.1", true},
        {{false, Ip("10.1.2.9"), Ip("255.255.0.0"), {}}, 0, "10.1.2.9", "255.255.0.0", "10.1.2.1", true},
        {{false, Ip("10.1.2.9"), {}, Ip("0.0.0.0")}, 0, "10.1.2.9", "255.255.255.0", "0.0.0.0", true},
        {{false, Ip("10.5.0.9"), Ip("255.255.0.0"), Ip("10.5.0.1")}, 0, "10.5.0.9", "255.255.0.0", "10.5.0.1", true},
        // The device's gateway is outside the new subnet: given no gateway, refused.
        {{false, Ip("10.5.0.9"), {}, {}}, 0, "10.5.0.9", "255.255.255.0", "10.1.2.1", false},
        {{false, Ip("10.1.2.1"), {}, {}}, 0, "10.1.2.1", "255.255.255.0", "10.1.2.1", false},
    };
    for (const Case& c : cases) {
        // The configuration comes back filled in even when it is refused, so a caller has to look
        // at the error before writing it.
        const FilledSettings filled = FillSettings(c.change, current);
        EXPECT_EQ(filled.config.inet_ipmode, c.mode) << c.address;
        EXPECT_STREQ(filled.config.inet_address, c.address);
        EXPECT_STREQ(filled.config.inet_netmask, c.netmask);
        EXPECT_STREQ(filled.config.inet_gateway, c.gateway);
        EXPECT_EQ(filled.error.empty(), c.accepted) << c.address << ": " << filled.error;
    }
}

// A change to dhcp sends the device's own addresses back with the new mode, so each of them must
// first pass as a strict dotted text. One that does not stops the change.
TEST(SettingsValuesTest, AutomaticModeWritesBackOnlyTheDeviceOwnDottedAddresses)
{
    const FilledSettings kept = FillSettings({true, {}, {}, {}}, ConfigTexts(0, "10.1.2.3", "255.255.0.0", "0.0.0.0"));
    EXPECT_EQ(kept.error, "");
    EXPECT_EQ(kept.config.inet_ipmode, 1);
    EXPECT_STREQ(kept.config.inet_address, "10.1.2.3");
    EXPECT_STREQ(kept.config.inet_netmask, "255.255.0.0");
    EXPECT_STREQ(kept.config.inet_gateway, "0.0.0.0");

    // What config.get may hold instead: a missing or too long text reads as
    // none, a number as its digits.
    struct Case {
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* problem;
    };
    // Each bad field is named, joined in a single sentence that turns plural from two fields on.
    // An empty text is shown as (no text), without quotes, and a control character is escaped, so
    // a trailing tab appears as \x09 instead of as invisible space.
    const Case cases[] = {
        {"", "255.255.255.0", "10.1.2.1", "address (no text) is not an IPv4 address"},
        {"10.1.2.3", "abc", "10.1.2.1", "netmask 'abc' is not an IPv4 address"},
        {"10.1.2.3", "255.255.255.0", "5", "gateway '5' is not an IPv4 address"},
        {"10.1.2.3", "255.255.255.0", "null", "gateway 'null' is not an IPv4 address"},
        {"10.1.2", "255.255.255.0", "10.1.2.1", "address '10.1.2' is not an IPv4 address"},
        {"10.1.2.256", "255.255.255.0", "10.1.2.1", "address '10.1.2.256' is not an IPv4 address"},
        {"10.01.2.3", "255.255.255.0", "10.1.2.1", "address '10.01.2.3' is not an IPv4 address"},
        {" 10.1.2.3", "255.255.255.0", "10.1.2.1", "address ' 10.1.2.3' is not an IPv4 address"},
        {"10.1.2.3", "255.255.255.0\t", "10.1.2.1", "netmask '255.255.255.0\\x09' is not an IPv4 address"},
        {"", "", "", "address (no text), netmask (no text) and gateway (no text) are not IPv4 addresses"},
        {"abc", "255.255.255.0", "", "address 'abc' and gateway (no text) are not IPv4 addresses"},
    };
    for (const Case& c : cases) {
        const FilledSettings filled = FillSettings({true, {}, {}, {}}, ConfigTexts(0, c.address, c.netmask, c.gateway));
        // The table holds only the middle of the message; the beginning and the end are the same
        // for each case.
        EXPECT_EQ(filled.error, std::string("The device's ") + c.problem +
                                    " in dotted form, and a change to dhcp writes the device's own addresses back; "
                                    "nothing was written.")
            << c.address << " " << c.netmask << " " << c.gateway;
    }
}

TEST(SettingsValuesTest, DifferencesFromAPlanRowNameEachValue)
{
    SettingsChange dhcp;
    dhcp.dhcp = true;
    // Its dhcp member is never set, and the row counts as static by default.
    SettingsChange fixed;
    fixed.address = Ip("10.1.2.50");
    fixed.netmask = Ip("255.255.255.0");
    fixed.gateway = Ip("10.1.2.1");
    NetworkConfig garbled = NetworkConfigOf(0, Ip("10.1.2.50"), Ip("255.255.255.0"), Ip("10.1.2.1"));
    // Only the netmask is spoiled, so the other fields must still match. The escape ends at the
    // "o", which is no hex digit, leaving the single byte 0x80 before "oops". Such a text is
    // reported as unreadable instead of being quoted in the difference.
    std::snprintf(garbled.inet_netmask, sizeof garbled.inet_netmask, "%s", "\x80oops");
    const struct {
        // A reference, so the two changes above must outlive the table; the configuration beside
        // it is a copy. An empty list of differences means the device matches the plan.
        const SettingsChange& planned;
        NetworkConfig actual;
        std::vector<std::string> differences;
    } cases[] = {
        {fixed, NetworkConfigOf(0, Ip("10.1.2.50"), Ip("255.255.255.0"), Ip("10.1.2.1")), {}},
        {fixed, NetworkConfigOf(0, Ip("10.1.2.50"), Ip("255.255.0.0"), Ip("10.1.2.9")),
         {"netmask 255.255.0.0 instead of 255.255.255.0", "gateway 10.1.2.9 instead of 10.1.2.1"}},
        {fixed, NetworkConfigOf(0, Ip("10.1.2.7"), Ip("255.255.255.0"), Ip("10.1.2.1")),
         {"address 10.1.2.7 instead of 10.1.2.50"}},
        {fixed, garbled, {"netmask unreadable instead of 255.255.255.0"}},
        // Another mode is the one difference named: its addresses mean something else.
        {fixed, NetworkConfigOf(1, Ip("10.1.2.7"), Ip("255.255.255.0"), 0), {"mode dhcp instead of static"}},
        // A dhcp row asks only for the mode.
        {dhcp, NetworkConfigOf(1, Ip("10.9.9.9"), Ip("255.0.0.0"), 0), {}},
        {dhcp, NetworkConfigOf(0, Ip("10.1.2.50"), Ip("255.255.255.0"), 0), {"mode static instead of dhcp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsDifferences(c.planned, c.actual), c.differences);
}
