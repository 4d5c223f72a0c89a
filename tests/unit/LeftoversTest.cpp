// What a user is told of the changes that killed runs left on the host.
#include "engine/Leftovers.h"

#include <gtest/gtest.h>

namespace {

// Both texts continue a sentence, so they start in lower case and have no full stop; the notices
// and the report add it.
const char* const Pin = "the neighbour entry of 10.77.1.100 on eth0 fixed to 00-1A-2B-3C-4D-0A";
const char* const Borrowed = "the address 10.77.9.99 borrowed on eth0 with the route to 10.77.9.100";

}  // namespace

TEST(LeftoversTest, ACommandTellsInOneLineEachWhatWasAndWasNotTakenBack)
{
    struct Case {
        // The first list holds what was taken back, the second what was not, each entry paired
        // with the system's reason.
        Leftovers leftovers;
        std::vector<std::string> notices;
    };
    // Each list that is not empty gives one notice, its entries joined by "; ", so a run gives
    // none, one or two. The advice to run cleanup as root comes once, at the end of the failures,
    // however many there are.
    const Case cases[] = {
        {{}, {}},
        {{{Pin}, {}}, {std::string("Took back what an earlier run left on this host: ") + Pin + "."}},
        {{{Borrowed, Pin}, {}},
         {std::string("Took back what an earlier run left on this host: ") + Borrowed + "; " + Pin + "."}},
        {{{}, {{Pin, "Operation not permitted"}, {Borrowed, "Operation not permitted"}}},
         {std::string("What an earlier run left on this host could not be taken back: ") + Pin +
          " (Operation not permitted); " + Borrowed + " (Operation not permitted). Run sondar-cli cleanup as root."}},
        {{{Borrowed}, {{Pin, "Operation not permitted"}}},
         {std::string("Took back what an earlier run left on this host: ") + Borrowed + ".",
          std::string("What an earlier run left on this host could not be taken back: ") + Pin +
              " (Operation not permitted). Run sondar-cli cleanup as root."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeftoverNotices(c.leftovers), c.notices);
}

TEST(LeftoversTest, CleanupListsEachChangeTakenBackOrThatThereWasNone)
{
    // This line needs both lists empty: with failures alone the report is an empty text.
    EXPECT_EQ(CleanupReport({}), "Nothing to take back.\n");
    EXPECT_EQ(CleanupReport({{Borrowed, Pin}, {}}),
              std::string("Took back ") + Borrowed + ".\nTook back " + Pin + ".\n");
    // What was left is told on standard error (LeftoverNotices): the host is not clean.
    EXPECT_EQ(CleanupReport({{}, {{Pin, "Operation not permitted"}}}), "");
    // With both kinds present, the report names just the change taken back.
    EXPECT_EQ(CleanupReport({{Borrowed}, {{Pin, "Operation not permitted"}}}),
              std::string("Took back ") + Borrowed + ".\n");
}
