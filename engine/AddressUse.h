// Whether each static row of a plan may take its new address: free, in use
// by a device or host that stays there, or free once other devices of the
// plan have moved away from it (see MoveOrder). Addresses in network byte
// order, MAC addresses in MacKey form.
#pragma once

#include "engine/MoveOrder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One row of the plan as far as addresses go.
struct RowAddresses {
    uint64_t mac;
    std::optional<uint32_t> from;  // where its device answered; nothing when not found
    std::optional<uint32_t> to;    // its new static address when it differs from `from`
    uint32_t localAddress = 0;     // the local address that heard its device
};

struct AddressUse {
    MoveOrder order;
    // For each row in use: who holds its address, for the report's sentence.
    std::map<std::size_t, std::string> holders;
};

// `others`: the addresses of the devices outside the plan, with their MAC
// addresses; `localAddresses`: the host's own. Addresses no device answered
// from are also probed on each device's link where the platform allows.
AddressUse CheckAddressUse(const std::vector<RowAddresses>& rows, const std::map<uint32_t, std::set<uint64_t>>& others,
                           const std::set<uint32_t>& localAddresses);
