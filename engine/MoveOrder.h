// The order in which a plan's devices may take their new addresses: a device
// may be given an address that another device of the plan holds now only
// once that device has moved away from it (and been seen at its new
// address); a ring of such moves can never start, and is a plan error.
// Addresses in network byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// One row of the plan, as far as addresses go.
struct PlannedMove {
    std::optional<uint32_t> from;  // where its device answered from; nothing when it was not found
    std::optional<uint32_t> to;    // its new static address; nothing when it keeps its address or takes DHCP
};

struct MoveOrder {
    // For each row: the rows whose devices must have left the row's new
    // address first.
    std::vector<std::vector<std::size_t>> waitsFor;
    // For each row: its new address is held by a device that stays there (a
    // row that does not move, or one of `staying`).
    std::vector<bool> inUse;
    // The rings of rows that wait for each other, each from its lowest row.
    std::vector<std::vector<std::size_t>> rings;
};

// `staying`: the addresses of devices outside the plan.
MoveOrder OrderMoves(const std::vector<PlannedMove>& moves, const std::set<uint32_t>& staying);
