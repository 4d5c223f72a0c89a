/*
 * Looks up a MAC address by filling a libnl cache with the kernel's neighbour entries and running
 * Inspect on each one. The Search passed along carries the wanted address in and the result out.
 */
#include "cli/linux/NeighbourTable.h"

#include "cli/linux/Netlink.h"

#include <linux/neighbour.h>
#include <netlink/addr.h>
#include <netlink/route/neighbour.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// The states in which an entry's link-layer address is known.
constexpr int ValidStates = NUD_PERMANENT | NUD_NOARP | NUD_REACHABLE | NUD_PROBE | NUD_STALE | NUD_DELAY;

struct Search {
    uint32_t ipAddress;
    std::optional<MacAddress> mac;
};

void Inspect(nl_object* object, void* argument)
{
    auto* search = static_cast<Search*>(argument);
    auto* neighbour = reinterpret_cast<rtnl_neigh*>(object);
    nl_addr* const destination = rtnl_neigh_get_dst(neighbour);
    nl_addr* const link = rtnl_neigh_get_lladdr(neighbour);
    // The first match wins, since a set mac rejects later entries. Both lengths are checked before
    // the bytes are read: 4 for the memcmp, 6 for the copy into MacAddress.
    if (search->mac || rtnl_neigh_get_family(neighbour) != AF_INET || !(rtnl_neigh_get_state(neighbour) & ValidStates) ||
        !destination || !link || nl_addr_get_len(destination) != 4 || nl_addr_get_len(link) != 6 ||
        std::memcmp(nl_addr_get_binary_addr(destination), &search->ipAddress, 4) != 0)
        return;
    MacAddress mac;
    std::memcpy(mac.data(), nl_addr_get_binary_addr(link), mac.size());
    search->mac = mac;
}

}  // namespace

std::optional<MacAddress> NeighbourMac(uint32_t ipAddress)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    nl_cache* table = nullptr;
    if (!socket || rtnl_neigh_alloc_cache(socket.get(), &table) < 0)
        return std::nullopt;
    // Takes ownership only after the allocation succeeded, and frees the cache on return.
    const NetlinkCache owned(table);
    Search search{ipAddress, std::nullopt};
    nl_cache_foreach(table, Inspect, &search);
    return search.mac;
}
