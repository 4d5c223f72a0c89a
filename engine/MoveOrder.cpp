/*
 * Works out from old and new addresses which moves must wait for which, and which can never start.
 * OrderMoves first compares each row with every other to fill `waitsFor` and `inUse`, then has
 * RingFrom search the finished waits for rings.
 */
#include "engine/MoveOrder.h"

#include <algorithm>

namespace {

// The shortest ring of waits through row `start`, when there is one: a
// breadth-first search from `start` that ends where it comes back.
std::optional<std::vector<std::size_t>> RingFrom(std::size_t start, const std::vector<std::vector<std::size_t>>& waitsFor)
{
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> cameFrom(waitsFor.size(), None);
    std::vector<std::size_t> queue{start};
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::size_t next : waitsFor[queue[at]]) {
            if (next == start) {
                std::vector<std::size_t> ring;
                // Walks back from the row that closes the ring. If 0 waits for 1, 1 for 2 and 2
                // for 0, a search from 0 collects 2, 1, then 0, and reversing gives 0, 1, 2.
                for (std::size_t row = queue[at]; row != start; row = cameFrom[row])
                    ring.push_back(row);
                ring.push_back(start);
                std::reverse(ring.begin(), ring.end());
                return ring;
            }
            // A row is queued only the first time it is met, so the search ends even when it runs
            // into a ring that does not pass through `start`.
            if (cameFrom[next] == None) {
                cameFrom[next] = queue[at];
                queue.push_back(next);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

MoveOrder OrderMoves(const std::vector<PlannedMove>& moves, const std::set<uint32_t>& staying)
{
    MoveOrder order{std::vector<std::vector<std::size_t>>(moves.size()), std::vector<bool>(moves.size()), {}};
    for (std::size_t row = 0; row < moves.size(); ++row) {
        const std::optional<uint32_t> to = moves[row].to;
        if (!to)
            continue;
        order.inUse[row] = staying.count(*to) > 0;
        for (std::size_t holder = 0; holder < moves.size(); ++holder) {
            // A row without a `from` never matches, since `to` has a value here.
            if (holder == row || moves[holder].from != to)
                continue;
            // A holder whose new address is the one it already has does not move, so waiting for
            // it would never end: the address counts as in use.
            if (moves[holder].to && moves[holder].to != to)
                order.waitsFor[row].push_back(holder);
            else
                order.inUse[row] = true;
        }
    }
    for (std::size_t row = 0; row < moves.size(); ++row) {
        std::optional<std::vector<std::size_t>> ring = RingFrom(row, order.waitsFor);
        // A ring is found again from each of its rows; keeping it only when the search began at
        // its lowest row lists 0, 1, 2 once, not three times.
        if (ring && *std::min_element(ring->begin(), ring->end()) == row)
            order.rings.push_back(std::move(*ring));
    }
    return order;
}
