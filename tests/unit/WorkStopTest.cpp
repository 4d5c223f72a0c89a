// A stop and the stops made under it: asked from outside in, and the host
// changes held under any of them counted where the interruption looks.
#include "engine/WorkStop.h"

#include <gtest/gtest.h>

#include <optional>

TEST(WorkStopTest, AStopUnderAnotherIsAskedWithItButNotTheOtherWayRound)
{
    WorkStop outer;
    WorkStop inner(&outer);
    inner.Ask();
    EXPECT_TRUE(inner.Asked());
    EXPECT_FALSE(outer.Asked());
    WorkStop other(&outer);
    outer.Ask();
    EXPECT_TRUE(other.Asked());
}

TEST(WorkStopTest, HoldsUnderAnyStopCountOnTheOutermost)
{
    WorkStop outer;
    WorkStop inner(&outer);
    {
        const WorkStop::Hold first(inner);
        std::optional<WorkStop::Hold> second;
        second.emplace(outer);
        EXPECT_TRUE(outer.Holding());
        second.reset();
        EXPECT_TRUE(outer.Holding());
    }
    EXPECT_FALSE(outer.Holding());
}
