// Work on many devices side by side: up to `parallel` at once, each on a
// thread of its own, except that devices at one address are served one
// after another (the host reaches only one device at an address at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Calls `work(i)` once for each index of `addresses` (each device's address,
// network byte order): indices that share an address in their order, on one
// thread; the rest on up to `parallel` threads. Returns when all are done.
void ForEachByAddress(const std::vector<uint32_t>& addresses, unsigned parallel,
                      const std::function<void(std::size_t)>& work);
