// The rule that keeps writes to a device behind a router on that device. The
// host cannot fix a neighbour entry across a router: the router resolves the
// address, and a unicast request reaches only the device the router
// resolved. So the evidence is the discovery itself: a routed device is
// written or rebooted only when exactly one MAC address answered from its
// address in this run, and, right before each config.set and reboot, its
// address asked once more by unicast is answered by that MAC address alone.
// Addresses in network order, MAC addresses in MacKey form; portable.
#pragma once

#include "engine/Failure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// How long the request asked right before a change waits for its answers.
constexpr unsigned RoutedRecheckMs = 500;

// Nothing when the device (`mac`; 0: its answer carried none) was the only
// MAC address that answered from `ipAddress` in this run (`sharingMacs`: the
// others); else status 8 naming them.
std::optional<Failure> RoutedRunRefusal(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& sharingMacs);

// Nothing when `answered` (the MAC addresses that answered the request asked
// right before a change, in arrival order, 0 for an answer without one) is
// `mac` alone; else status 8 naming what answered, and nothing is sent.
std::optional<Failure> RoutedRecheckRefusal(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& answered);

// What a routed device's exchanges check right before each change: the
// MAC addresses `askAgain` gives, by RoutedRecheckRefusal.
std::function<std::optional<Failure>()> RoutedChangeCheck(uint32_t ipAddress, uint64_t mac,
                                                          std::function<std::vector<uint64_t>()> askAgain);
