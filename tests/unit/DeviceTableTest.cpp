/*
 * Checks a table that keeps device records in arrival order, one for each known MAC address.
 * Adding returns a pointer to the new record, or null when the MAC address is already listed, and
 * that pointer must stay good while the table grows. Devices whose MAC address is unknown, or is
 * later forgotten, keep a row with a zeroed MAC address that takes no part in the duplicate check.
 */
#include "discovery/DeviceTable.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

DeviceInfo Device(uint8_t lastMacByte, const char* ip, uint32_t version = 0x20016)
{
    // Starting from zero gives the members not set here the same value in each record, which the
    // memcmp of whole records below relies on.
    DeviceInfo info = {};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastMacByte};
    std::memcpy(info.macAddress, mac, sizeof mac);
    info.ipAddress = NetworkValueOf(ip);
    info.version = version;
    return info;
}

}  // namespace

TEST(DeviceTableTest, ListsInArrivalOrderAndDropsALaterAnswerWithAListedMac)
{
    struct Arrival {
        DeviceInfo info;
        bool listed;
    };
    const Arrival arrivals[] = {
        {Device(3, "10.0.0.3"), true},
        {Device(1, "10.0.0.1"), true},
        {Device(3, "10.0.0.99", 5), false},  // same MAC, other address and version
        {Device(2, "10.0.0.1"), true},       // same address, other MAC
        {Device(1, "10.0.0.1"), false},
    };
    DeviceTable table;
    for (const Arrival& arrival : arrivals) {
        const DeviceInfo* record = table.Add(arrival.info);
        EXPECT_EQ(record != nullptr, arrival.listed);
        if (record) {
            EXPECT_EQ(std::memcmp(record, &arrival.info, sizeof arrival.info), 0);
        }
        // Holds for a dropped answer too, since the question is about the MAC address and not the
        // record.
        EXPECT_TRUE(table.IsListed(arrival.info));
    }
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table[0].macAddress[5], 3);
    EXPECT_EQ(table[0].ipAddress, NetworkValueOf("10.0.0.3"));
    EXPECT_EQ(table[1].macAddress[5], 1);
    EXPECT_EQ(table[2].macAddress[5], 2);
}

TEST(DeviceTableTest, EveryByteOfTheMacTellsDevicesApart)
{
    DeviceTable table;
    const DeviceInfo listed = Device(0x5E, "10.0.0.1");
    table.Add(listed);
    for (std::size_t i = 0; i < sizeof listed.macAddress; ++i) {
        DeviceInfo other = listed;
        // Flips the lowest bit of one byte, so each variant differs from the listed address in
        // that byte alone.
        other.macAddress[i] ^= 1;
        EXPECT_FALSE(table.IsListed(other)) << i;
        EXPECT_NE(table.Add(other), nullptr) << i;
    }
    // 00-00-00-00-00-00 is a MAC address like any other.
    DeviceInfo zero = {};
    EXPECT_NE(table.Add(zero), nullptr);
    // A new address does not make it a new device: the MAC address alone decides.
    zero.ipAddress = NetworkValueOf("10.0.0.9");
    EXPECT_EQ(table.Add(zero), nullptr);
}

TEST(DeviceTableTest, RecordsStayPutWhileTheTableGrows)
{
    DeviceTable table;
    const DeviceInfo* first = table.Add(Device(0, "10.0.0.1"));
    // The 199 MAC addresses are distinct, so each one adds a record and storage that moved its
    // elements would show.
    for (uint8_t i = 1; i < 200; ++i)
        table.Add(Device(i, "10.0.0.2"));
    EXPECT_EQ(first, &table[0]);
    EXPECT_EQ(first->macAddress[5], 0);
}

TEST(DeviceTableTest, ClearForgetsTheListedMacs)
{
    DeviceTable table;
    table.Add(Device(1, "10.0.0.1"));
    table.Clear();
    EXPECT_TRUE(table.Empty());
    // The records and the lookup of MAC addresses must be emptied together, or a returning device
    // would be dropped.
    EXPECT_FALSE(table.IsListed(Device(1, "10.0.0.1")));
    EXPECT_NE(table.Add(Device(1, "10.0.0.1")), nullptr);
    EXPECT_EQ(table.Size(), 1u);
}

TEST(DeviceTableTest, ADeviceOfUnknownMacIsListedOnItsOwnAndDropsNothing)
{
    DeviceTable table;
    const DeviceInfo* first = table.AddWithoutMac(Device(7, "10.0.0.1"));
    ASSERT_NE(first, nullptr);
    // The 7 passed in is wiped from the record, which is why Add accepts MAC 7 further down.
    EXPECT_EQ(MacKey(first->macAddress), 0u);
    EXPECT_EQ(first->ipAddress, NetworkValueOf("10.0.0.1"));
    // Neither another one at the same address nor an answer that does carry
    // 00-00-00-00-00-00 or the MAC address it came with is dropped for it.
    EXPECT_NE(table.AddWithoutMac(Device(8, "10.0.0.1")), nullptr);
    EXPECT_FALSE(table.IsListed(DeviceInfo{}));
    EXPECT_NE(table.Add(DeviceInfo{}), nullptr);
    EXPECT_NE(table.Add(Device(7, "10.0.0.1")), nullptr);
    EXPECT_EQ(table.Size(), 4u);
}

TEST(DeviceTableTest, AForgottenMacIsUnknownAndListedAgainWhenItAnswers)
{
    DeviceTable table;
    table.Add(Device(1, "10.0.0.1"));
    const DeviceInfo* guessed = table.Add(Device(2, "10.0.0.2"));
    // The argument is a row, not a MAC byte: row 1 holds the device whose MAC address ends in 2.
    table.ForgetMac(1);
    EXPECT_EQ(guessed, &table[1]);
    EXPECT_EQ(MacKey(table[1].macAddress), 0u);
    EXPECT_EQ(table[1].ipAddress, NetworkValueOf("10.0.0.2"));
    EXPECT_FALSE(table.IsListed(Device(2, "10.0.0.2")));
    EXPECT_TRUE(table.IsListed(Device(1, "10.0.0.1")));
    const DeviceInfo* owner = table.Add(Device(2, "10.0.0.2"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->macAddress[5], 2);
    EXPECT_EQ(table.Add(Device(2, "10.0.0.9")), nullptr);
    // The guessed row stays beside the new owner's: 2 + 1 = 3.
    EXPECT_EQ(table.Size(), 3u);
}

TEST(DeviceTableTest, MacKeyPutsTheFirstByteHighest)
{
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const uint8_t allOnes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(MacKey(mac), 0x001A2B3C4D5Eu);
    // All ones catches a shift done in 32 bits, which would lose the upper two bytes.
    EXPECT_EQ(MacKey(allOnes), 0xFFFFFFFFFFFFu);
}
