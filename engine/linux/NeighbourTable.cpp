/*
 * Looks up, pins and restores IPv4 neighbour entries through libnl. A lookup copies the kernel's
 * table into a cache and filters it with Inspect; writes and removals go through ChangeEntry. A
 * pin notes the entry in place, writes its record and only then changes the table, so that a
 * killed run leaves behind what is needed to undo it. The destructor and TakeBackPin both restore
 * through PutBack.
 */
#include "engine/linux/NeighbourTable.h"

#include "engine/linux/Netlink.h"

#include <linux/neighbour.h>
#include <netlink/addr.h>
#include <netlink/errno.h>
#include <netlink/route/neighbour.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

namespace {

// The states in which an entry's link-layer address is known.
constexpr int ValidStates = NUD_PERMANENT | NUD_NOARP | NUD_REACHABLE | NUD_PROBE | NUD_STALE | NUD_DELAY;
// Entries that someone fixed: put back as they were.
constexpr int FixedStates = NUD_PERMANENT | NUD_NOARP;

using NeighbourObject = std::unique_ptr<rtnl_neigh, NetlinkFree<rtnl_neigh, rtnl_neigh_put>>;

// What Inspect looks for (the first two fields) and what it found. An empty mac with read set
// means that the table has no valid entry; with read unset it says nothing about the table.
struct Search {
    uint32_t ipAddress;
    int interfaceIndex;
    std::optional<MacAddress> mac;
    int state = 0;
    bool read = false;  // the table could be read
};

// Called by nl_cache_foreach for each entry of the table. The walk cannot be stopped early, so a
// mac already found makes the later calls return at once: the first match wins, also when
// interfaceIndex is 0 and several interfaces know the address.
void Inspect(nl_object* object, void* argument)
{
    auto* search = static_cast<Search*>(argument);
    auto* neighbour = reinterpret_cast<rtnl_neigh*>(object);
    nl_addr* const destination = rtnl_neigh_get_dst(neighbour);
    nl_addr* const link = rtnl_neigh_get_lladdr(neighbour);
    // The null tests come before the lengths, and the lengths before the bytes: the comparison
    // reads 4 bytes and the copy below reads 6.
    if (search->mac || rtnl_neigh_get_family(neighbour) != AF_INET || !(rtnl_neigh_get_state(neighbour) & ValidStates) ||
        (search->interfaceIndex != 0 && rtnl_neigh_get_ifindex(neighbour) != search->interfaceIndex) ||
        !destination || !link || nl_addr_get_len(destination) != 4 || nl_addr_get_len(link) != 6 ||
        std::memcmp(nl_addr_get_binary_addr(destination), &search->ipAddress, 4) != 0)
        return;
    MacAddress mac;
    std::memcpy(mac.data(), nl_addr_get_binary_addr(link), mac.size());
    search->mac = mac;
    search->state = rtnl_neigh_get_state(neighbour);
}

// The valid entry for the address, with its state; nothing when there is
// none or the table cannot be read.
Search FindEntry(uint32_t ipAddress, int interfaceIndex)
{
    Search search{ipAddress, interfaceIndex, std::nullopt};
    const NetlinkSocket socket = ConnectRouteNetlink();
    nl_cache* table = nullptr;
    if (!socket || rtnl_neigh_alloc_cache(socket.get(), &table) < 0)
        return search;
    // The cache owns the entries that Inspect sees; they go with it on return, so Inspect copies
    // the MAC address out.
    const NetlinkCache owned(table);
    nl_cache_foreach(table, Inspect, &search);
    search.read = true;
    return search;
}

// Writes (mac given) or removes the entry; 0 or libnl's negative error code.
int ChangeEntry(int interfaceIndex, uint32_t ipAddress, const MacAddress* mac, int state)
{
    const NetlinkSocket socket = ConnectRouteNetlink();
    const NeighbourObject neighbour(rtnl_neigh_alloc());
    const NetlinkAddress destination(nl_addr_build(AF_INET, &ipAddress, 4));
    if (!socket || !neighbour || !destination)
        return -NLE_NOMEM;
    rtnl_neigh_set_family(neighbour.get(), AF_INET);
    rtnl_neigh_set_ifindex(neighbour.get(), interfaceIndex);
    rtnl_neigh_set_dst(neighbour.get(), destination.get());
    // Family, interface and destination are enough to name the entry to remove; the link address
    // and state matter only for a write.
    if (!mac)
        return rtnl_neigh_delete(socket.get(), neighbour.get(), 0);
    const NetlinkAddress link(nl_addr_build(AF_LLC, mac->data(), mac->size()));
    if (!link)
        return -NLE_NOMEM;
    rtnl_neigh_set_lladdr(neighbour.get(), link.get());
    rtnl_neigh_set_state(neighbour.get(), state);
    // CREATE makes a missing entry and REPLACE overwrites an existing one, so the same call serves
    // to pin and to put back.
    return rtnl_neigh_add(socket.get(), neighbour.get(), NLM_F_CREATE | NLM_F_REPLACE);
}

// Puts back the entry that was there before a pin (a fixed one as it was, a
// learnt one as a stale entry), or removes the pinned one when there was
// none; 0 or libnl's negative error code.
int PutBack(int interfaceIndex, uint32_t ipAddress, const std::optional<PriorNeighbour>& before)
{
    if (!before)
        return ChangeEntry(interfaceIndex, ipAddress, nullptr, 0);
    const MacAddress mac = MacAddressOf(before->mac);
    // A learnt state is not written back as it was, since it may no longer hold: NUD_REACHABLE
    // (0x02) shares no bit with FixedStates (0xC0) and becomes NUD_STALE, while NUD_PERMANENT
    // (0x80) stays.
    return ChangeEntry(interfaceIndex, ipAddress, &mac, (before->state & FixedStates) ? before->state : NUD_STALE);
}

HostChangeRecord PinRecord(int interfaceIndex, uint32_t ipAddress, const MacAddress& mac,
                           const std::optional<PriorNeighbour>& before)
{
    HostChangeRecord record;
    record.kind = HostChangeKind::PinnedNeighbour;
    record.interfaceIndex = interfaceIndex;
    record.address = ipAddress;
    record.mac = MacKeyOf(mac);
    record.before = before;
    return record;
}

}  // namespace

std::optional<MacAddress> NeighbourMac(uint32_t ipAddress, int interfaceIndex)
{
    return FindEntry(ipAddress, interfaceIndex).mac;
}

PinnedNeighbour::PinnedNeighbour(int interfaceIndex, uint32_t ipAddress, const MacAddress& mac)
    : m_interfaceIndex(interfaceIndex), m_ipAddress(ipAddress)
{
    // This must be read before the pin replaces the entry; afterwards the old one is lost.
    const Search before = FindEntry(ipAddress, interfaceIndex);
    if (before.mac)
        m_before = PriorNeighbour{MacKeyOf(*before.mac), before.state};
    m_record = RecordedChange(PinRecord(interfaceIndex, ipAddress, mac, m_before));
    // Without a record nothing is changed: a killed run would leave a permanent entry that no
    // later run knows of.
    if (!m_record.IsWritten()) {
        m_recordError = m_record.Error();
        return;
    }
    // ChangeEntry returns libnl's negative code; m_error holds it as a positive one, 0 for
    // success.
    m_error = -ChangeEntry(interfaceIndex, ipAddress, &mac, NUD_PERMANENT);
    m_pinned = m_error == 0;
    // The table was not changed, so there is nothing for a later run to take back.
    if (!m_pinned)
        m_record = RecordedChange();
}

// Clearing the source's m_pinned leaves one owner of the pin; otherwise the moved-from object's
// destructor would put the old entry back while the new object still counts on the pin.
PinnedNeighbour::PinnedNeighbour(PinnedNeighbour&& other) noexcept
    : m_interfaceIndex(other.m_interfaceIndex), m_ipAddress(other.m_ipAddress), m_before(other.m_before),
      m_pinned(std::exchange(other.m_pinned, false)), m_error(other.m_error), m_recordError(other.m_recordError),
      m_record(std::move(other.m_record))
{
}

PinnedNeighbour::~PinnedNeighbour()
{
    // m_record is destroyed after this body, so the record outlasts the pin: a run killed in
    // between can still be undone.
    if (m_pinned)
        PutBack(m_interfaceIndex, m_ipAddress, m_before);
}

bool PinnedNeighbour::PermissionDenied() const { return IsNetlinkPermissionError(m_error); }

std::string PinnedNeighbour::ErrorText() const { return m_recordError.empty() ? nl_geterror(m_error) : m_recordError; }

TakeBackResult TakeBackPin(const HostChangeRecord& record)
{
    const Search now = FindEntry(record.address, record.interfaceIndex);
    if (!now.read)
        return {TakeBackResult::Outcome::Failed, "the neighbour table cannot be read"};
    // An entry that is gone, no longer permanent or fixed to another MAC address is not the pin
    // any more and is left alone. TakeBackLeftovers then drops the record, whereas a Failed
    // outcome keeps it for another try.
    if (!now.mac || !(now.state & NUD_PERMANENT) || MacKeyOf(*now.mac) != record.mac)
        return {TakeBackResult::Outcome::NothingLeft, {}};
    const int error = PutBack(record.interfaceIndex, record.address, record.before);
    if (error != 0)
        return {TakeBackResult::Outcome::Failed, nl_geterror(-error)};
    return {TakeBackResult::Outcome::TakenBack, {}};
}
