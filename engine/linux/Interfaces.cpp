/*
 * Walks the address list that getifaddrs returns and keeps the IPv4 entries usable for discovery,
 * each with its interface. Nothing is cached: InterfaceOf takes a new list for each lookup, so an
 * address removed meanwhile is no longer found.
 */
#include "engine/linux/Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

std::vector<InterfaceAddress> InterfaceAddresses()
{
    std::vector<InterfaceAddress> result;
    ifaddrs* first = nullptr;
    // A failed call gives an empty list, which a caller cannot tell from a host without usable
    // addresses.
    if (::getifaddrs(&first) != 0)
        return result;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(first, ::freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so that test has to come before
        // the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (!IsDiscoveryAddress(address))
            continue;
        const uint32_t netmask =
            entry->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr : 0xFFFFFFFFu;
        // An address label ("eth0:1") names the interface before its colon.
        std::string name = entry->ifa_name;
        name = name.substr(0, name.find(':'));
        result.push_back({{address, netmask, ::if_nametoindex(name.c_str())}, name});
    }
    return result;
}

std::optional<InterfaceAddress> InterfaceOf(uint32_t localAddress)
{
    for (const InterfaceAddress& entry : InterfaceAddresses()) {
        if (entry.network.address == localAddress)
            return entry;
    }
    return std::nullopt;
}
