// The value texts of sondar-cli: DEVICE, seconds.
#include "engine/ValueText.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The text must be a valid dotted address: the optional is dereferenced unchecked.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

}  // namespace

TEST(ValueTextTest, DeviceTargets)
{
    struct Case {
        const char* text;
        const char* ip;     // nullptr: not an address
        uint64_t mac;       // 0: not a MAC address
    };
    // A MAC address is taken with dashes or colons and in either case; its first byte becomes the
    // highest of the 48 bits, so 00-1A-2B-3C-4D-01 gives 0x001A2B3C4D01.
    const Case cases[] = {
        {"10.1.2.3", "10.1.2.3", 0},
        {"00-1A-2B-3C-4D-01", nullptr, 0x001A2B3C4D01},
        {"00:1a:2b:3c:4d:01", nullptr, 0x001A2B3C4D01},
        {"ff-FF-fF-Ff-ff-FF", nullptr, 0xFFFFFFFFFFFF},
    };
    for (const Case& c : cases) {
        const std::optional<DeviceTarget> target = ParseDeviceTarget(c.text);
        ASSERT_TRUE(target.has_value()) << c.text;
        EXPECT_EQ(target->ipAddress.has_value(), c.ip != nullptr) << c.text;
        if (c.ip) {
            EXPECT_EQ(*target->ipAddress, Ip(c.ip));
        }
        EXPECT_EQ(target->macAddress.value_or(0), c.mac) << c.text;
    }
    // Mixed, missing or other separators are refused. 0-1A-2B-3C-4D-01A and +0-1A-2B-3C-4D-01 have
    // the 17 characters of a proper MAC address, so a check of length alone would let them
    // through.
    for (const char* text : {"", "10.1.2", "10.1.2.300", "00-1A-2B-3C-4D", "00-1A-2B-3C-4D-01-02", "00-1A:2B-3C-4D-01",
                             "001A2B3C4D01", "00-1A-2B-3C-4D-0G", "0-1A-2B-3C-4D-01A", "00.1A.2B.3C.4D.01",
                             "+0-1A-2B-3C-4D-01", "device"})
        EXPECT_FALSE(ParseDeviceTarget(text).has_value()) << text;
}

TEST(ValueTextTest, Seconds)
{
    struct Case {
        const char* text;
        unsigned ms;  // 0: rejected
    };
    // Fractions round to the nearest millisecond: 1.2345 gives 1235 and 1.2344 gives 1234. 0.0004
    // rounds to 0 and is refused like 0 itself; 86400, one day, is the largest value taken.
    const Case cases[] = {
        {"3", 3000},  {"0.5", 500},  {".25", 250},   {"2.0", 2000}, {"0.001", 1}, {"1.2345", 1235},
        {"1.2344", 1234}, {"86400", 86400000}, {"0", 0}, {"0.0", 0}, {"0.0004", 0}, {"86400.001", 0},
        {"100000", 0}, {"-1", 0}, {"1.", 0}, {".", 0}, {"", 0}, {"1e3", 0}, {"1,5", 0}, {" 1", 0},
        {"1..2", 0}, {"0x10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSeconds(c.text).value_or(0), c.ms) << c.text;

    // Written back in the form a user gives, exactly, up to a day.
    const Case texts[] = {
        {"3", 3000}, {"0.5", 500}, {"0.001", 1}, {"1.235", 1235}, {"10.05", 10050}, {"86399.999", 86399999},
    };
    // Trailing zeros are dropped, so 10050 becomes 10.05, and parsing that text must give the same
    // milliseconds back.
    for (const Case& c : texts) {
        EXPECT_EQ(SecondsText(c.ms), c.text) << c.ms;
        EXPECT_EQ(ParseSeconds(SecondsText(c.ms)), c.ms) << c.ms;
    }
}
