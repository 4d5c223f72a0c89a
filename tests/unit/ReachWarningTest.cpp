/*
 * Checks the question put to the user before going on with a listed device, which is empty when
 * nothing speaks against it. Each case builds rows with DeviceAnswer, lets a DeviceReach hear them
 * through ReachOf and asks ReachWarningText about one row. The answer depends on the other rows,
 * which may have the same address, and on the local address that heard the row, whose subnet may
 * not hold the device. So the rows have to be heard before the text is asked for.
 */
#include "app/ReachWarning.h"

#include "discovery/Ipv4Address.h"
#include "tests/unit/DeviceAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reach of these listed rows, heard by 10.77.1.1/24 and 10.77.2.1/16.
DeviceReach ReachOf(const std::vector<DeviceInfo>& rows)
{
    DeviceReach reach({{NetworkValueOf("10.77.1.1"), NetworkValueOf("255.255.255.0")},
                       {NetworkValueOf("10.77.2.1"), NetworkValueOf("255.255.0.0")}});
    for (const DeviceInfo& row : rows)
        reach.Heard(row);
    return reach;
}

const std::wstring Shared = L" Its settings may be read from and written to another device.";
const std::wstring Advice = L"; it may not be reachable, or another device with this address may be reached instead. "
                            L"Give this computer an address in the device's subnet, then search again.";
const std::wstring GoOn = L"\n\nGo on?";

}  // namespace

TEST(ReachWarningTest, ADirectDeviceIsNotWarnedAbout)
{
    const std::vector<DeviceInfo> rows = {DeviceAnswer(0x0A, "10.77.1.100"), DeviceAnswer(0x0B, "10.77.1.101"),
                                          DeviceAnswer(0x0C, "10.77.200.9", "10.77.2.1")};
    const DeviceReach reach = ReachOf(rows);
    for (const DeviceInfo& row : rows)
        EXPECT_EQ(ReachWarningText(row, reach), L"") << DottedText(row.ipAddress);
}

TEST(ReachWarningTest, ASharedAddressNamesTheOtherRowsMacAddresses)
{
    const DeviceInfo a = DeviceAnswer(0x0A, "10.77.1.100"), b = DeviceAnswer(0x0B, "10.77.1.100"), c = DeviceAnswer(0x0C, "10.77.1.100");
    // The row asked about is left out of its own list, so each of the two names the other one.
    EXPECT_EQ(ReachWarningText(a, ReachOf({a, b})),
              L"The device 10.77.1.100 (00-1A-2B-3C-4D-0A) shares its address with 00-1A-2B-3C-4D-0B." + Shared +
                  GoOn);
    EXPECT_EQ(ReachWarningText(b, ReachOf({a, b})),
              L"The device 10.77.1.100 (00-1A-2B-3C-4D-0B) shares its address with 00-1A-2B-3C-4D-0A." + Shared +
                  GoOn);
    // The others in the order they were listed.
    EXPECT_EQ(ReachWarningText(b, ReachOf({c, a, b})),
              L"The device 10.77.1.100 (00-1A-2B-3C-4D-0B) shares its address with 00-1A-2B-3C-4D-0C and "
              L"00-1A-2B-3C-4D-0A." +
                  Shared + GoOn);
    const DeviceInfo d = DeviceAnswer(0x0D, "10.77.1.100");
    // With three others a comma parts the first two and "and" stands before the last.
    EXPECT_EQ(ReachWarningText(a, ReachOf({a, b, c, d})),
              L"The device 10.77.1.100 (00-1A-2B-3C-4D-0A) shares its address with 00-1A-2B-3C-4D-0B, "
              L"00-1A-2B-3C-4D-0C and 00-1A-2B-3C-4D-0D." +
                  Shared + GoOn);
}

TEST(ReachWarningTest, AForeignDeviceNamesTheSubnetOfTheLocalAddressThatHeardItAndWhatToDo)
{
    struct Case {
        DeviceInfo device;
        const wchar_t* text;
    };
    const Case cases[] = {
        {DeviceAnswer(0x0A, "192.168.1.100"),
         L"The device 192.168.1.100 (00-1A-2B-3C-4D-0A) is outside the subnet 10.77.1.0/24 of the local address "
         L"10.77.1.1 that heard it"},
        // In the other local address's subnet, but heard by this one.
        {DeviceAnswer(0x0A, "10.77.2.5"),
         L"The device 10.77.2.5 (00-1A-2B-3C-4D-0A) is outside the subnet 10.77.1.0/24 of the local address "
         L"10.77.1.1 that heard it"},
        {DeviceAnswer(0x0A, "10.77.1.255"),
         L"The device 10.77.1.255 (00-1A-2B-3C-4D-0A) is outside the subnet 10.77.1.0/24 of the local address "
         L"10.77.1.1 that heard it"},
        {DeviceAnswer(0x0A, "10.78.0.3", "10.77.2.1"),
         L"The device 10.78.0.3 (00-1A-2B-3C-4D-0A) is outside the subnet 10.77.0.0/16 of the local address "
         L"10.77.2.1 that heard it"},
        // Heard by a local address whose netmask is not known.
        {DeviceAnswer(0x0A, "10.77.3.7", "10.77.3.1"),
         L"The device 10.77.3.7 (00-1A-2B-3C-4D-0A) is not known to be inside the subnet of the local address "
         L"10.77.3.1 that heard it"},
    };
    // Each device is heard alone, so no warning about a shared address can mix in.
    for (const Case& c : cases)
        EXPECT_EQ(ReachWarningText(c.device, ReachOf({c.device})), c.text + Advice + GoOn);
}

TEST(ReachWarningTest, AForeignDeviceAtASharedAddressIsWarnedAboutBoth)
{
    const DeviceInfo a = DeviceAnswer(0x0A, "10.77.9.100"), b = DeviceAnswer(0x0B, "10.77.9.100");
    EXPECT_EQ(ReachWarningText(a, ReachOf({a, b})),
              L"The device 10.77.9.100 (00-1A-2B-3C-4D-0A) shares its address with 00-1A-2B-3C-4D-0B." + Shared +
                  L" It is also outside the subnet 10.77.1.0/24 of the local address 10.77.1.1 that heard it" +
                  Advice + GoOn);
}
