/*
 * Adds a /32 address and a host route to the kernel through libnl, and takes them back when the
 * object dies. The constructor runs ChangeAddress, then ChangeRoute, which names that address as
 * its source and so needs it in place. Both open a netlink socket of their own for each call and
 * return libnl's negative codes, which the constructor stores negated in m_error for
 * PermissionDenied and ErrorText.
 */
#include "cli/linux/BorrowedAddress.h"

#include "cli/linux/Netlink.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <netlink/addr.h>
#include <netlink/errno.h>
#include <netlink/route/addr.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <sys/socket.h>

namespace {

using AddressObject = std::unique_ptr<rtnl_addr, NetlinkFree<rtnl_addr, rtnl_addr_put>>;
using RouteObject = std::unique_ptr<rtnl_route, NetlinkFree<rtnl_route, rtnl_route_put>>;

NetlinkAddress HostAddress(uint32_t address)
{
    NetlinkAddress host(nl_addr_build(AF_INET, &address, 4));
    if (host)
        nl_addr_set_prefixlen(host.get(), 32);
    return host;
}

}  // namespace

BorrowedAddress::BorrowedAddress(int interfaceIndex, uint32_t localAddress, uint32_t deviceAddress,
                                 unsigned lifetimeSeconds)
    : m_interfaceIndex(interfaceIndex), m_localAddress(localAddress), m_deviceAddress(deviceAddress)
{
    // With NLM_F_EXCL an address already on the interface makes this fail rather than be taken
    // over, so the destructor cannot remove one that was there before.
    m_error = -ChangeAddress(true, lifetimeSeconds, NLM_F_CREATE | NLM_F_EXCL);
    if (m_error != 0)
        return;
    m_error = -ChangeRoute(true);
    if (m_error != 0) {
        // The result is dropped so that m_error keeps the route's failure.
        ChangeAddress(false, 0, 0);
        return;
    }
    // Set only after both steps succeed; otherwise the destructor leaves the host alone.
    m_added = true;
}

BorrowedAddress::~BorrowedAddress()
{
    if (!m_added)
        return;
    ChangeRoute(false);
    ChangeAddress(false, 0, 0);
}

bool BorrowedAddress::PermissionDenied() const { return m_error == NLE_PERM || m_error == NLE_NOACCESS; }

std::string BorrowedAddress::ErrorText() const { return nl_geterror(m_error); }

int BorrowedAddress::ChangeAddress(bool add, unsigned lifetimeSeconds, int flags)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    const AddressObject address(rtnl_addr_alloc());
    const NetlinkAddress local = HostAddress(m_localAddress);
    if (!socket || !address || !local)
        return -NLE_NOMEM;
    rtnl_addr_set_ifindex(address.get(), m_interfaceIndex);
    rtnl_addr_set_family(address.get(), AF_INET);
    rtnl_addr_set_local(address.get(), local.get());
    rtnl_addr_set_prefixlen(address.get(), 32);
    if (!add)
        return rtnl_addr_delete(socket.get(), address.get(), 0);
    // Deprecated at once (preferred lifetime 0): the kernel picks it as a
    // source only where a route names it, as ours does.
    rtnl_addr_set_valid_lifetime(address.get(), lifetimeSeconds);
    rtnl_addr_set_preferred_lifetime(address.get(), 0);
    rtnl_addr_set_flags(address.get(), IFA_F_NOPREFIXROUTE);
    return rtnl_addr_add(socket.get(), address.get(), flags);
}

int BorrowedAddress::ChangeRoute(bool add)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    const RouteObject route(rtnl_route_alloc());
    const NetlinkAddress device = HostAddress(m_deviceAddress);
    const NetlinkAddress source = HostAddress(m_localAddress);
    // A raw pointer, because rtnl_route_add_nexthop takes ownership later; until then a failure
    // must free it by hand.
    rtnl_nexthop* const hop = rtnl_route_nh_alloc();
    if (!socket || !route || !device || !source || !hop) {
        if (hop)
            rtnl_route_nh_free(hop);
        return -NLE_NOMEM;
    }
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_dst(route.get(), device.get());
    rtnl_route_set_pref_src(route.get(), source.get());
    // Link scope: the device is reached directly on the interface, with no gateway.
    rtnl_route_set_scope(route.get(), RT_SCOPE_LINK);
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    rtnl_route_nh_set_ifindex(hop, m_interfaceIndex);
    rtnl_route_add_nexthop(route.get(), hop);  // the route owns it from here
    // An equal route already present makes the add fail, and the constructor then withdraws the
    // address.
    return add ? rtnl_route_add(socket.get(), route.get(), NLM_F_CREATE | NLM_F_EXCL)
               : rtnl_route_delete(socket.get(), route.get(), 0);
}
