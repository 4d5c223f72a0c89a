/*
 * Runs a callback once per index on a limited number of threads. ByAddress first collects the
 * indices of equal addresses into groups; workers then claim whole groups from a shared atomic
 * counter, so one address is never served by two threads.
 */
#include "engine/DeviceWorkers.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {

// The indices grouped by address, in the order each address first appears.
std::vector<std::vector<std::size_t>> ByAddress(const std::vector<uint32_t>& addresses)
{
    std::vector<std::vector<std::size_t>> groups;
    std::map<uint32_t, std::size_t> groupOf;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // An address seen before keeps its group: addresses A, B, A give the groups {0, 2} and
        // {1}.
        const auto [at, added] = groupOf.emplace(addresses[i], groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(i);
    }
    return groups;
}

}  // namespace

void ForEachByAddress(const std::vector<uint32_t>& addresses, unsigned parallel,
                      const std::function<void(std::size_t)>& work)
{
    const std::vector<std::vector<std::size_t>> groups = ByAddress(addresses);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t group = next++; group < groups.size(); group = next++) {
            for (std::size_t i : groups[group])
                work(i);
        }
    };
    std::vector<std::thread> threads;
    // Zero `parallel` counts as 1; 8 with three groups starts three threads.
    for (std::size_t i = 0; i < std::min<std::size_t>(std::max(parallel, 1u), groups.size()); ++i)
        threads.emplace_back(worker);
    for (std::thread& thread : threads)
        thread.join();
}
