/*
 * Tests the choice of free addresses near a device's own within its /24. The helper turns dotted
 * text into network values, calls BorrowCandidates and turns the result back into text, so the
 * expectations show both the addresses and their order.
 */
#include "engine/AddressChoice.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::string> Candidates(const char* device, std::set<std::string> taken, std::size_t count)
{
    std::set<uint32_t> values;
    for (const std::string& text : taken)
        values.insert(NetworkValueOf(text.c_str()));
    std::vector<std::string> texts;
    for (uint32_t address : BorrowCandidates(NetworkValueOf(device), values, count))
        texts.push_back(DottedText(address));
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(AddressChoiceTest, ClosestFirstBelowThenAbove)
{
    EXPECT_EQ(Candidates("192.168.1.100", {}, 4), (Texts{"192.168.1.99", "192.168.1.101", "192.168.1.98", "192.168.1.102"}));
}

TEST(AddressChoiceTest, TakenAddressesAndTheEndsOfTheSlash24AreLeftOut)
{
    // The steps from .100 are .99 (taken), .101, .98, .102 (taken), .97, so the three free ones
    // come out in that order.
    EXPECT_EQ(Candidates("192.168.1.100", {"192.168.1.99", "192.168.1.102"}, 3),
              (Texts{"192.168.1.101", "192.168.1.98", "192.168.1.97"}));
    EXPECT_EQ(Candidates("10.0.0.1", {}, 3), (Texts{"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
    EXPECT_EQ(Candidates("10.0.0.254", {}, 2), (Texts{"10.0.0.253", "10.0.0.252"}));
    EXPECT_EQ(Candidates("0.0.0.1", {}, 1), (Texts{"0.0.0.2"}));
    EXPECT_EQ(Candidates("255.255.255.254", {}, 1), (Texts{"255.255.255.253"}));
}

TEST(AddressChoiceTest, AFullSlash24LeavesNothing)
{
    std::set<std::string> all;
    for (int i = 1; i < 255; ++i)
        all.insert("10.1.2." + std::to_string(i));
    EXPECT_EQ(Candidates("10.1.2.9", all, 4), Texts{});
    // Asking for more than there are gives what exists: 254 host addresses less the device's own.
    EXPECT_EQ(Candidates("10.1.2.9", {}, 1000).size(), 253u);
}
