/*
 * Compares the sentences that explain why a device was not reached, word for word, as they go to
 * the user. Addresses go in as numbers and come out dotted, MAC addresses come out as hex pairs
 * with dashes. NeighbourMismatch also decides: it gives no failure when the host's entry holds the
 * expected MAC address, and otherwise a status with its sentence.
 */
#include "engine/ReachTexts.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

namespace {

// The first byte is the highest: 0x001A2B3C4D0A is written 00-1A-2B-3C-4D-0A.
constexpr uint64_t MacA = 0x001A2B3C4D0A, MacB = 0x001A2B3C4D0B, MacC = 0x001A2B3C4D0C;

}  // namespace

TEST(ReachTextsTest, SharedAndAmbiguousNameEveryOtherMac)
{
    const uint32_t shared = NetworkValueOf("10.77.1.100");
    EXPECT_EQ(SharedRefusalText(shared, MacA, {MacB, MacC}, "Operation not permitted"),
              "The device 10.77.1.100 (00-1A-2B-3C-4D-0A) shares its address with 00-1A-2B-3C-4D-0B and "
              "00-1A-2B-3C-4D-0C: a connection to 10.77.1.100 may reach another of them. Reaching it by its MAC "
              "address needs the host's neighbour entry fixed to it, which was not possible (Operation not "
              "permitted); run sondar-cli as root. Nothing was sent.");
    EXPECT_EQ(AmbiguousAddressText(shared, {MacA, MacB}),
              "Devices with the MAC addresses 00-1A-2B-3C-4D-0A and 00-1A-2B-3C-4D-0B all answered from "
              "10.77.1.100: give the MAC address of the one you mean. Nothing was sent.");
}

TEST(ReachTextsTest, ForeignNamesTheSubnetTheLocalAddressAndWhatToDo)
{
    const LocalNetwork heardBy{NetworkValueOf("10.77.1.1"), NetworkValueOf("255.255.254.0")};
    const uint32_t suggested = NetworkValueOf("192.168.1.99");
    // The reason and the finished command are passed in as texts and set in parentheses, so the
    // sentence itself does not depend on the platform.
    EXPECT_EQ(ForeignRefusalText(NetworkValueOf("192.168.1.100"), MacA, heardBy, "no right",
                                 LinuxAddAddressCommand("eth0", suggested)),
              "The device 192.168.1.100 (00-1A-2B-3C-4D-0A) is outside the subnet 10.77.0.0/23 of the local address "
              "10.77.1.1 that heard it, and no address in its subnet could be borrowed for it (no right). Run "
              "sondar-cli as root, or give the interface an address in the device's subnet (ip addr add "
              "192.168.1.99/24 dev eth0, with the device's netmask if it is not 255.255.255.0) and search again. "
              "Nothing was sent.");
    // The Windows command takes the interface as a number and spells out the netmask where the
    // Linux one has /24.
    EXPECT_EQ(WindowsAddAddressCommand(12, suggested), "netsh interface ipv4 add address 12 192.168.1.99 255.255.255.0");
}

TEST(ReachTextsTest, ANeighbourEntryThatChangedNamesBothMacs)
{
    const uint32_t address = NetworkValueOf("10.77.1.20");
    EXPECT_FALSE(NeighbourMismatch(address, MacA, MacA));
    const std::optional<Failure> taken = NeighbourMismatch(address, MacA, MacB);
    // The optional must hold a failure before its status and sentence are read.
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, ExitStatus::NotSafelyReached);
    EXPECT_EQ(taken->sentence,
              "The host's neighbour entry for 10.77.1.20 holds 00-1A-2B-3C-4D-0B, not 00-1A-2B-3C-4D-0A of the device "
              "found there (another device may have taken the address); nothing more was sent to it.");
    // No entry at all is refused too, just like a wrong one. The first 60 characters are compared,
    // which ends inside the word "address"; the rest of the sentence is left open here.
    const std::optional<Failure> none = NeighbourMismatch(address, MacA, std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->sentence.substr(0, 60), "The host's neighbour entry for 10.77.1.20 holds no MAC addre");
}
