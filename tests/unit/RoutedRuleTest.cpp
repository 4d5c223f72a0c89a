/*
 * Checks the two steps a change to a device behind a router must pass. RoutedRunRefusal judges
 * what answered from the address during the run; RoutedChangeCheck wraps a way to ask the address
 * again and gives back a check to be called right before the change. Both give no value when the
 * change may go, and a failure with its sentence otherwise. The second step is needed because
 * another device may have answered since the first.
 */
#include "engine/RoutedRule.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t Device = 0x001A2B3C5E01u;
constexpr uint64_t Other = 0x001A2B3C5E09u;
// Read without a check, so the text must be a valid dotted address.
const uint32_t At = *ParseDottedText("10.20.1.7");

}  // namespace

TEST(RoutedRuleTest, OneMacInTheRunAndAloneRightBeforeEachChange)
{
    struct Case {
        const char* name;
        uint64_t mac;
        std::vector<uint64_t> sharing;  // the others that answered from the address in the run
        std::vector<uint64_t> answered;  // to the request asked right before the change
        const char* refusal;             // nullptr: the change goes
    };
    // A MAC address of 0 stands for an answer that did not give one: as the device's own it is
    // refused in the first step, among the later answers it means the device is not alone. The
    // same MAC address answering twice still counts as one device. No answer at all is refused
    // too.
    const Case cases[] = {
        {"alone both times", Device, {}, {Device}, nullptr},
        {"answered twice, alone", Device, {}, {Device, Device}, nullptr},
        {"two MACs in the run", Device, {Other}, {Device},
         "Behind a router, 00-1A-2B-3C-5E-01 and 00-1A-2B-3C-5E-09 answered from 10.20.1.7 in this run: the router "
         "reaches only one of them, and which one can change. Commission them from their own segment. Nothing was "
         "sent."},
        {"no MAC in its answer", 0, {}, {0},
         "The device behind a router at 10.20.1.7 did not give its MAC address, so nothing tells it is the one "
         "meant. Nothing was sent."},
        {"another took the address", Device, {}, {Other},
         "Asked once more right before the change, 10.20.1.7 (behind a router): 00-1A-2B-3C-5E-09 answered within "
         "0.5 s, not 00-1A-2B-3C-5E-01 alone. Nothing more was sent to it."},
        {"another answered too", Device, {}, {Device, Other},
         "Asked once more right before the change, 10.20.1.7 (behind a router): 00-1A-2B-3C-5E-01 and "
         "00-1A-2B-3C-5E-09 answered within 0.5 s, not 00-1A-2B-3C-5E-01 alone. Nothing more was sent to it."},
        {"an answer without its MAC", Device, {}, {Device, 0},
         "Asked once more right before the change, 10.20.1.7 (behind a router): 00-1A-2B-3C-5E-01 and a device that "
         "did not give its MAC address answered within 0.5 s, not 00-1A-2B-3C-5E-01 alone. Nothing more was sent "
         "to it."},
        {"gone", Device, {}, {},
         "Asked once more right before the change, 10.20.1.7 (behind a router): nothing answered within 0.5 s, not "
         "00-1A-2B-3C-5E-01 alone. Nothing more was sent to it."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<Failure> refusal = RoutedRunRefusal(At, test.mac, test.sharing);
        // The second step runs when the first lets the change pass. In "two MACs in the run" the
        // later answer alone would be good, so the expected sentence shows that the first step
        // refused. The trailing call runs the check at once, while the row captured by reference
        // still exists.
        if (!refusal)
            refusal = RoutedChangeCheck(At, test.mac, [&] { return test.answered; })();
        EXPECT_EQ(refusal.has_value(), test.refusal != nullptr);
        // Both are tested, so a refusal on one side alone fails the line above without an empty
        // optional or a null text being read.
        if (refusal && test.refusal) {
            EXPECT_EQ(refusal->status, ExitStatus::NotSafelyReached);
            EXPECT_EQ(refusal->sentence, test.refusal);
        }
    }
}

TEST(RoutedRuleTest, WithNobodyToAskTheChangeIsRefused)
{
    // An empty function leaves nothing to ask with, and a check that cannot be made counts as
    // failed.
    EXPECT_TRUE(RoutedChangeCheck(At, Device, {})());
}
