/*
 * Puts a /32 address and a host route on an interface through route netlink, and removes them
 * again. The order is record, address, route when adding, and the reverse when removing, so that a
 * record exists for as long as there may be something to take back. The object undoes its own
 * change when it ends; for a run that was killed, the same helpers work from the values in its
 * stored record. Each helper call opens its own netlink socket, so they share no connection.
 */
#include "engine/linux/BorrowedAddress.h"

#include "engine/linux/Netlink.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <netlink/addr.h>
#include <netlink/errno.h>
#include <netlink/route/addr.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <sys/socket.h>

#include <cstring>

namespace {

using AddressObject = std::unique_ptr<rtnl_addr, NetlinkFree<rtnl_addr, rtnl_addr_put>>;
using RouteObject = std::unique_ptr<rtnl_route, NetlinkFree<rtnl_route, rtnl_route_put>>;

// The valid lifetime of an address made for good.
constexpr uint32_t Forever = 0xFFFFFFFFu;

// What identifies one change. It can be rebuilt from the object's members or from a stored record,
// so adding and removing describe the same address and route.
struct Borrowing {
    int interfaceIndex;
    uint32_t localAddress;
    uint32_t deviceAddress;
};

// Null when libnl can't allocate it; the callers check. The four bytes are taken as they lie in
// memory, hence network byte order.
NetlinkAddress HostAddress(uint32_t address)
{
    NetlinkAddress host(nl_addr_build(AF_INET, &address, 4));
    if (host)
        nl_addr_set_prefixlen(host.get(), 32);
    return host;
}

// Adds (flags given) or removes the address; 0 or libnl's negative error code.
int ChangeAddress(const Borrowing& borrowing, bool add, unsigned lifetimeSeconds, int flags)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    const AddressObject address(rtnl_addr_alloc());
    const NetlinkAddress local = HostAddress(borrowing.localAddress);
    if (!socket || !address || !local)
        return -NLE_NOMEM;
    rtnl_addr_set_ifindex(address.get(), borrowing.interfaceIndex);
    rtnl_addr_set_family(address.get(), AF_INET);
    rtnl_addr_set_local(address.get(), local.get());
    rtnl_addr_set_prefixlen(address.get(), 32);
    // Interface, family, address and prefix length are enough to name the address for removal;
    // lifetimes and flags matter only when it is added.
    if (!add)
        return rtnl_addr_delete(socket.get(), address.get(), 0);
    // Deprecated at once (preferred lifetime 0): the kernel picks it as a
    // source only where a route names it, as ours does.
    rtnl_addr_set_valid_lifetime(address.get(), lifetimeSeconds);
    rtnl_addr_set_preferred_lifetime(address.get(), 0);
    // Keeps the kernel from adding a prefix route of its own for the address; the route to the
    // device comes from ChangeRoute alone.
    rtnl_addr_set_flags(address.get(), IFA_F_NOPREFIXROUTE);
    return rtnl_addr_add(socket.get(), address.get(), flags);
}

// Adds (flags given) or removes the host route; 0 or libnl's negative error
// code. A removal takes only a route with our source address.
int ChangeRoute(const Borrowing& borrowing, bool add, int flags)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    const RouteObject route(rtnl_route_alloc());
    const NetlinkAddress device = HostAddress(borrowing.deviceAddress);
    const NetlinkAddress source = HostAddress(borrowing.localAddress);
    // A plain pointer, because the route takes the hop over further down. Until then it must be
    // freed by hand, as the failure branch does.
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
    // Link scope: the device is reached directly on the interface, with no gateway in between.
    rtnl_route_set_scope(route.get(), RT_SCOPE_LINK);
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    rtnl_route_nh_set_ifindex(hop, borrowing.interfaceIndex);
    rtnl_route_add_nexthop(route.get(), hop);  // the route owns it from here
    return add ? rtnl_route_add(socket.get(), route.get(), flags) : rtnl_route_delete(socket.get(), route.get(), 0);
}

struct AddressSearch {
    const Borrowing* borrowing;
    bool found = false;
};

// Called for each address in the cache. Only a /32 on the same interface with a finite lifetime
// matches: one that was made permanent since, or has another prefix length, is taken as someone
// else's and isn't reported as found.
void InspectAddress(nl_object* object, void* argument)
{
    auto* search = static_cast<AddressSearch*>(argument);
    const Borrowing& borrowing = *search->borrowing;
    auto* address = reinterpret_cast<rtnl_addr*>(object);
    nl_addr* const local = rtnl_addr_get_local(address);
    if (rtnl_addr_get_family(address) == AF_INET && rtnl_addr_get_ifindex(address) == borrowing.interfaceIndex &&
        rtnl_addr_get_prefixlen(address) == 32 && rtnl_addr_get_valid_lifetime(address) != Forever && local &&
        nl_addr_get_len(local) == 4 && std::memcmp(nl_addr_get_binary_addr(local), &borrowing.localAddress, 4) == 0)
        search->found = true;
}

// The borrowed address is on its interface with a lifetime, as we add it.
bool HasLifetime(const Borrowing& borrowing)
{
    AddressSearch search{&borrowing};
    const NetlinkSocket socket = ConnectRouteNetlink();
    nl_cache* addresses = nullptr;
    // If the addresses can't be listed the answer is no, so the caller leaves the address alone
    // rather than remove one it couldn't check.
    if (!socket || rtnl_addr_alloc_cache(socket.get(), &addresses) < 0)
        return false;
    const NetlinkCache owned(addresses);
    nl_cache_foreach(addresses, InspectAddress, &search);
    return search.found;
}

HostChangeRecord BorrowRecord(const Borrowing& borrowing)
{
    HostChangeRecord record;
    record.kind = HostChangeKind::BorrowedAddress;
    record.interfaceIndex = borrowing.interfaceIndex;
    record.address = borrowing.localAddress;
    record.deviceAddress = borrowing.deviceAddress;
    return record;
}

}  // namespace

BorrowedAddress::BorrowedAddress(int interfaceIndex, uint32_t localAddress, uint32_t deviceAddress,
                                 unsigned lifetimeSeconds)
    : m_interfaceIndex(interfaceIndex), m_localAddress(localAddress), m_deviceAddress(deviceAddress)
{
    const Borrowing borrowing{interfaceIndex, localAddress, deviceAddress};
    m_record = RecordedChange(BorrowRecord(borrowing));
    // Without a record nothing is changed on the host, since a later run would not know what to
    // take back.
    if (!m_record.IsWritten()) {
        m_recordError = m_record.Error();
        return;
    }
    // Replacing: what a killed run left (its record gone) must not stand in
    // the way; the address then takes our lifetime.
    m_error = -ChangeAddress(borrowing, true, lifetimeSeconds, NLM_F_CREATE | NLM_F_REPLACE);
    if (m_error == 0) {
        // The address must be there first: the kernel refuses a route whose preferred source isn't
        // a local address. If the route fails, the address is removed again and `m_error` keeps
        // the route's error.
        m_error = -ChangeRoute(borrowing, true, NLM_F_CREATE | NLM_F_REPLACE);
        if (m_error != 0)
            ChangeAddress(borrowing, false, 0, 0);
    }
    // On failure, assigning an empty record deletes the file just written, as there is no change
    // left for it to describe.
    m_added = m_error == 0;
    if (!m_added)
        m_record = RecordedChange();
}

// The record is a member, so its file is deleted only after this body has run. A run killed
// between the steps still leaves it for the next one.
BorrowedAddress::~BorrowedAddress()
{
    if (!m_added)
        return;
    const Borrowing borrowing{m_interfaceIndex, m_localAddress, m_deviceAddress};
    ChangeRoute(borrowing, false, 0);
    ChangeAddress(borrowing, false, 0, 0);
}

bool BorrowedAddress::PermissionDenied() const { return IsNetlinkPermissionError(m_error); }

// A failed record means that no netlink step was tried and `m_error` is still 0, so the record's
// reason goes first.
std::string BorrowedAddress::ErrorText() const { return m_recordError.empty() ? nl_geterror(m_error) : m_recordError; }

TakeBackResult TakeBackBorrowed(const HostChangeRecord& record)
{
    const Borrowing borrowing{record.interfaceIndex, record.address, record.deviceAddress};
    const int route = ChangeRoute(borrowing, false, 0);
    // An address without a lifetime stays, and counts as not found.
    const int address = HasLifetime(borrowing) ? ChangeAddress(borrowing, false, 0, 0) : -NLE_OBJ_NOTFOUND;
    for (int error : {route, address}) {
        if (IsNetlinkPermissionError(error))
            return {TakeBackResult::Outcome::Failed, nl_geterror(-error)};
    }
    // One removal is enough. If the address was made permanent but our route was still there, the
    // route's 0 gives TakenBack; if the lifetime ran out and the route went with it, both are not
    // found and the result is NothingLeft.
    if (route == 0 || address == 0)
        return {TakeBackResult::Outcome::TakenBack, {}};
    return {TakeBackResult::Outcome::NothingLeft, {}};
}
