/*
 * Reads the IPv4 address table in two calls, one for its size and one for its entries, and keeps
 * those that IsDiscoveryAddress accepts.
 */
#include "net/win/LocalAddressTable.h"

#include "discovery/DiscoveryProtocol.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <memory>
#include <new>

std::vector<LocalNetwork> DiscoveryNetworks()
{
    ULONG size = 0;
    if (::GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer)
        return {};
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.get());
    // A table that outgrew the buffer between the two calls ends here too, with an empty list.
    if (::GetIpAddrTable(table, &size, FALSE) != NO_ERROR)
        return {};
    std::vector<LocalNetwork> networks;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (IsDiscoveryAddress(table->table[i].dwAddr))
            networks.push_back({table->table[i].dwAddr, table->table[i].dwMask, table->table[i].dwIndex});
    }
    return networks;
}
