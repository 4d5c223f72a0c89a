// The host's IPv4 neighbour table (address resolution), read over route
// netlink. Addresses are in network byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

using MacAddress = std::array<uint8_t, 6>;

// The MAC address the table holds for `ipAddress` on any interface, when its
// entry is valid (resolved, or fixed by hand); nothing otherwise, and nothing
// when the table cannot be read.
std::optional<MacAddress> NeighbourMac(uint32_t ipAddress);
