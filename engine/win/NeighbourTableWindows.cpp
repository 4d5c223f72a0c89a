/*
 * Takes a snapshot of the system's neighbour table, scans it in order and turns the first entry
 * that fits into a key.
 */
#include "engine/win/NeighbourTableWindows.h"

#include "discovery/DeviceRecordText.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <memory>

namespace {

struct TableFree {
    void operator()(MIB_IPNET_TABLE2* table) const { FreeMibTable(table); }
};

// Entries still being resolved or found unreachable are left out, as their hardware address may be
// missing or outdated.
bool IsValid(NL_NEIGHBOR_STATE state)
{
    return state == NlnsReachable || state == NlnsStale || state == NlnsDelay || state == NlnsProbe ||
           state == NlnsPermanent;
}

}  // namespace

std::optional<uint64_t> NeighbourMacKey(uint32_t ipAddress, unsigned interfaceIndex)
{
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR)
        return std::nullopt;
    // From here on the table is freed on every return.
    const std::unique_ptr<MIB_IPNET_TABLE2, TableFree> owned(table);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = table->Table[i];
        // Both addresses are in network byte order, so they compare without a swap. A hardware
        // address that is not 6 bytes long is passed over before the copy below.
        if (row.Address.si_family != AF_INET || row.Address.Ipv4.sin_addr.s_addr != ipAddress ||
            (interfaceIndex != 0 && row.InterfaceIndex != interfaceIndex) || row.PhysicalAddressLength != 6 ||
            !IsValid(row.State))
            continue;
        MacAddress mac;
        std::copy(row.PhysicalAddress, row.PhysicalAddress + mac.size(), mac.begin());
        return MacKeyOf(mac);
    }
    return std::nullopt;
}
