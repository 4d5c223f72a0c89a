/*
 * Works out which planned addresses are free and names a holder for each one in use.
 * CheckAddressUse gathers the addresses that stay occupied from the host, the other devices and
 * the probes, lets OrderMoves judge the rows' moves against them, then words a holder for each row
 * marked as in use.
 */
#include "engine/AddressUse.h"

#include "engine/DeviceBinding.h"
#include "discovery/DeviceRecordText.h"

namespace {

// The holders of addresses no device answered from, by ARP probes on the
// links of the rows' devices, each link's addresses at once; plan devices
// do not count (their moves are the order's business).
std::map<uint32_t, std::set<uint64_t>> ProbedHolders(const std::vector<RowAddresses>& rows,
                                                     const std::set<uint32_t>& known)
{
    std::set<uint64_t> planned;
    std::map<uint32_t, std::vector<uint32_t>> byLink;
    for (const RowAddresses& row : rows) {
        planned.insert(row.mac);
        // A device that was not found has no link to probe from, and an address in `known` is
        // already accounted for.
        if (row.to && row.from && !known.count(*row.to))
            byLink[row.localAddress].push_back(*row.to);
    }
    std::map<uint32_t, std::set<uint64_t>> holders;
    for (const auto& [local, addresses] : byLink) {
        for (const auto& [address, macs] : HostsAnswering(local, addresses)) {
            for (uint64_t mac : macs) {
                if (!planned.count(mac))
                    holders[address].insert(mac);
            }
        }
    }
    return holders;
}

}  // namespace

AddressUse CheckAddressUse(const std::vector<RowAddresses>& rows, const std::map<uint32_t, std::set<uint64_t>>& others,
                           const std::set<uint32_t>& localAddresses)
{
    std::set<uint32_t> known(localAddresses);
    for (const RowAddresses& row : rows) {
        if (row.from)
            known.insert(*row.from);
    }
    std::map<uint32_t, std::set<uint64_t>> holders = ProbedHolders(rows, known);
    for (const auto& [address, macs] : others)
        holders[address].insert(macs.begin(), macs.end());
    std::set<uint32_t> staying(localAddresses);
    std::vector<PlannedMove> moves;
    // A probe adds an address to `holders` only when a MAC address outside the plan answered, so
    // one held by a planned device alone does not count as staying.
    for (const auto& [address, macs] : holders)
        staying.insert(address);
    for (const RowAddresses& row : rows)
        moves.push_back({row.from, row.to});
    AddressUse use{OrderMoves(moves, staying), {}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!use.order.inUse[i])
            continue;
        // Tried in order: the host itself, the lowest MAC address known to hold the address, else
        // another row of the plan.
        const auto held = holders.find(*rows[i].to);
        if (localAddresses.count(*rows[i].to))
            use.holders[i] = "this computer";
        else if (held != holders.end() && !held->second.empty())
            use.holders[i] = MacKeyAscii(*held->second.begin());
        else
            use.holders[i] = "a device of the plan that keeps it";
    }
    return use;
}
