// Which address to borrow for reaching a device in a subnet the host has no
// address in. The device's netmask is not known before it is reached, so the
// addresses closest to its own are the likeliest to be inside its subnet,
// whatever its size. Addresses in network byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

// Up to `count` addresses next to `deviceAddress`, closest first (one below,
// one above, two below, ...), without `taken` (addresses devices answered
// from, the host's own) and without those ending in .0 or .255, which are a
// small subnet's own network and broadcast addresses.
std::vector<uint32_t> BorrowCandidates(uint32_t deviceAddress, const std::set<uint32_t>& taken, std::size_t count);
