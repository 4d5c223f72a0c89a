/*
 * Works out in which order devices can move to new addresses when some targets are still held by
 * others. OrderMoves takes the planned moves, one per row, and the addresses of devices outside
 * the plan. For each row it gives the rows to wait for and whether the target stays taken, and it
 * lists the rings, whose rows wait for one another in a circle so that none can go first.
 */
#include "engine/MoveOrder.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

namespace {

// An empty text means no address: as `from` a device that was not found, as `to` a row that keeps
// its address.
std::optional<uint32_t> At(const char* text)
{
    if (!*text)
        return std::nullopt;
    return NetworkValueOf(text);
}

PlannedMove Move(const char* from, const char* to) { return {At(from), At(to)}; }

using Rows = std::vector<std::size_t>;

}  // namespace

TEST(MoveOrderTest, AMoveIntoAnAddressBeingLeftWaitsForIt)
{
    // Row 0 takes .20, which row 1's device holds and leaves for .30.
    const MoveOrder order = OrderMoves({Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "10.0.0.30")}, {});
    EXPECT_EQ(order.waitsFor, (std::vector<Rows>{{1}, {}}));
    EXPECT_EQ(order.inUse, (std::vector<bool>{false, false}));
    EXPECT_TRUE(order.rings.empty());
}

TEST(MoveOrderTest, AnAddressHeldByADeviceThatStaysIsInUse)
{
    // A target counts as in use if at least one holder stays, even when another leaves: with rows
    // 1 and 2 both on .20 and only row 1 moving, row 0 cannot have it.
    struct Case {
        const char* what;
        std::vector<PlannedMove> moves;
        std::set<uint32_t> staying;
        std::vector<bool> inUse;
    };
    const Case cases[] = {
        {"a device outside the plan", {Move("10.0.0.10", "10.0.0.20")}, {NetworkValueOf("10.0.0.20")}, {true}},
        {"a row that keeps its address",
         {Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "")}, {}, {true, false}},
        {"a row that moves to the same address",
         {Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "10.0.0.20")}, {}, {true, false}},
        {"one of two devices sharing the address stays",
         {Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "10.0.0.30"), Move("10.0.0.20", "")}, {},
         {true, false, false}},
        {"a device not found holds nothing", {Move("10.0.0.10", "10.0.0.20"), Move("", "10.0.0.40")}, {},
         {false, false}},
        {"two rows planned to one free address are the plan's own problem",
         {Move("10.0.0.10", "10.0.0.50"), Move("10.0.0.11", "10.0.0.50")}, {}, {false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderMoves(c.moves, c.staying).inUse, c.inUse) << c.what;
}

TEST(MoveOrderTest, ChainsWaitAndRingsAreFound)
{
    // 0 -> .20 (held by 1), 1 -> .30 (held by 2), 2 -> .40: a chain.
    MoveOrder order = OrderMoves(
        {Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "10.0.0.30"), Move("10.0.0.30", "10.0.0.40")}, {});
    // Each row lists its direct holder alone: row 0 waits for 1, not for 2 as well.
    EXPECT_EQ(order.waitsFor, (std::vector<Rows>{{1}, {2}, {}}));
    EXPECT_TRUE(order.rings.empty());

    // A swap, and a ring of three behind an unrelated row.
    order = OrderMoves({Move("10.0.0.1", "10.0.0.2"), Move("10.0.0.2", "10.0.0.1"), Move("10.0.0.9", "10.0.0.8"),
                        Move("10.0.0.3", "10.0.0.4"), Move("10.0.0.4", "10.0.0.5"), Move("10.0.0.5", "10.0.0.3")},
                       {});
    // Rows are named by their place in the plan, so the unrelated row 2 leaves a gap between the
    // rings.
    EXPECT_EQ(order.rings, (std::vector<Rows>{{0, 1}, {3, 4, 5}}));

    // Two devices share .20 and both leave: the row taking .20 waits for both.
    order = OrderMoves(
        {Move("10.0.0.10", "10.0.0.20"), Move("10.0.0.20", "10.0.0.30"), Move("10.0.0.20", "10.0.0.31")}, {});
    EXPECT_EQ(order.waitsFor[0], (Rows{1, 2}));
}
