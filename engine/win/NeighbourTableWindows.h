// The host's IPv4 neighbour table (address resolution) as Windows keeps it.
#pragma once

#include <cstdint>
#include <optional>

// The MAC address (MacKey form) the table holds for `ipAddress` (network byte
// order) on interface `interfaceIndex` (0: on any), when its entry is valid
// (resolved, or fixed by hand); nothing otherwise, and nothing when the table
// cannot be read.
std::optional<uint64_t> NeighbourMacKey(uint32_t ipAddress, unsigned interfaceIndex);
