/*
 * Checks the texts and button states the device list derives from a DeviceInfo or from single
 * values of it. Each test runs a table of inputs against the exact expected result. Nothing is
 * shared between tests but the builder below, which sets just the fields the column texts depend
 * on.
 */
#include "app/DeviceListRules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The copy of mac has no length check, so the list must fit macAddress; bytes left out stay zero.
DeviceInfo Device(std::initializer_list<uint8_t> mac, uint8_t format = 0, uint32_t version = 0, uint8_t serial = 0)
{
    DeviceInfo info = {};
    std::copy(mac.begin(), mac.end(), info.macAddress);
    info.versionFormat = format;
    info.version = version;
    info.serialNumber = serial;
    return info;
}

}  // namespace

TEST(DeviceListRulesTest, ColumnTexts)
{
    struct Case {
        DeviceInfo info;
        const wchar_t* mac;
        const wchar_t* serial;
        const wchar_t* version;
    };
    // Format 1 prints the high and low 16 bits in hex, so 0x20016 gives 2.16 and 0x1000A gives
    // 1.a. Formats 0 and 2 print one signed decimal: 0x20016 gives 131094, 0xFFFFFFFF gives -1.
    const Case cases[] = {
        {Device({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 1, 0x20016, 0x2A), L"00-1A-2B-3C-4D-5E", L"0000002A", L"2.16"},
        {Device({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0x1000A, 0xFF), L"FF-FF-FF-FF-FF-FF", L"000000FF", L"1.a"},
        {Device({0, 0, 0, 0, 0, 0}, 0, 0x20016, 0), L"00-00-00-00-00-00", L"00000000", L"131094"},
        {Device({0, 0, 0, 0, 0, 1}, 0, 0xFFFFFFFF, 0), L"00-00-00-00-00-01", L"00000000", L"-1"},
        {Device({0, 0, 0, 0, 0, 1}, 2, 5, 0), L"00-00-00-00-00-01", L"00000000", L"5"},
        {Device({0, 0, 0, 0, 0, 1}, 1, 0xFFFFFFFF, 0), L"00-00-00-00-00-01", L"00000000", L"ffff.ffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MacAddressText(c.info), c.mac);
        EXPECT_EQ(SerialNumberText(c.info), c.serial);
        EXPECT_EQ(VersionText(c.info), c.version);
    }
}

TEST(DeviceListRulesTest, AddressAndUrlTakeTheBytesInNetworkOrder)
{
    const uint8_t bytes[4] = {192, 168, 1, 20};
    uint32_t address;
    // Copying bytes keeps their order in memory on any host, which a shifted integer would not.
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(AddressText(address), L"192.168.1.20");
    EXPECT_EQ(AddressText(0), L"0.0.0.0");
    EXPECT_EQ(DeviceUrl(address), L"http://192.168.1.20/");
    EXPECT_EQ(DeviceUrl(0xFFFFFFFF), L"http://255.255.255.255/");
}

TEST(DeviceListRulesTest, ButtonRule)
{
    struct Case {
        bool selected;
        uint32_t version;
        bool settings;
    };
    // The threshold is 0x20016, compared unsigned: 0x80000000 passes, though as a signed number it
    // would be negative.
    const Case cases[] = {
        {true, 0x20015, false}, {true, 0x20016, true},  {true, 0x80000000, true},
        {true, 0xFFFFFFFF, true}, {false, 0x20016, false}, {false, 0, false},
    };
    for (const Case& c : cases) {
        const DeviceButtons buttons = ButtonsAfterStateChange(c.selected, c.version);
        EXPECT_TRUE(buttons.openInBrowser);
        EXPECT_EQ(buttons.networkSettings, c.settings) << std::hex << c.version << " selected " << c.selected;
    }
}
