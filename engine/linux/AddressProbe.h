// Which hosts on one link answer for some IPv4 addresses: ARP probes sent on
// the interface, their answers collected for a while. Needs CAP_NET_RAW.
// Addresses in network byte order; MAC addresses in MacKey form.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct AddressProbeResult {
    // Empty when the probe could be sent; else why not.
    std::string failure;
    bool permissionDenied = false;
    // For each address that someone answered for, the MACs that did.
    std::map<uint32_t, std::set<uint64_t>> holders;
};

// Probes every one of `addresses` at once on interface `interfaceIndex`
// (twice, in case one is lost) and listens `waitMs` for the answers.
AddressProbeResult ProbeAddresses(int interfaceIndex, const std::vector<uint32_t>& addresses, int waitMs);
