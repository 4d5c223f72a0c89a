// The host's IPv4 neighbour table (address resolution), read and changed
// over route netlink. Addresses are in network byte order.
#pragma once

#include "engine/linux/ChangeRecords.h"
#include "discovery/DeviceRecordText.h"

#include <cstdint>
#include <optional>
#include <string>

// The MAC address the table holds for `ipAddress` on interface
// `interfaceIndex` (0: on any interface), when its entry is valid (resolved,
// or fixed by hand); nothing otherwise, and nothing when the table cannot be
// read.
std::optional<MacAddress> NeighbourMac(uint32_t ipAddress, int interfaceIndex = 0);

// The entry for an address on one interface fixed to a MAC address for the
// object's lifetime: a permanent entry, which no address resolution answer
// can change, so that every packet to the address goes to that MAC. On
// destruction the entry that was there before is put back (a fixed one as it
// was, a learnt one as a stale entry that the kernel checks again before
// use), or ours is removed when there was none. While it is pinned, its
// record (cli/linux/ChangeRecords) tells a later run what to put back if this
// one is killed.
class PinnedNeighbour {
public:
    // Writes the record, then pins the entry; on failure the object pins
    // nothing, keeps no record and ErrorText() tells why.
    PinnedNeighbour(int interfaceIndex, uint32_t ipAddress, const MacAddress& mac);
    ~PinnedNeighbour();
    PinnedNeighbour(PinnedNeighbour&& other) noexcept;
    PinnedNeighbour& operator=(PinnedNeighbour&&) = delete;
    PinnedNeighbour(const PinnedNeighbour&) = delete;
    PinnedNeighbour& operator=(const PinnedNeighbour&) = delete;

    bool IsPinned() const { return m_pinned; }
    // A failed pin: whether the system refused it for want of the privilege
    // (CAP_NET_ADMIN), and why in words.
    bool PermissionDenied() const;
    std::string ErrorText() const;

private:
    int m_interfaceIndex;
    uint32_t m_ipAddress;
    std::optional<PriorNeighbour> m_before;
    bool m_pinned = false;
    int m_error = 0;             // libnl's error code of a failed pin
    std::string m_recordError;   // why the record could not be written
    RecordedChange m_record;     // removed after the entry is put back
};

// A pin that a run now over left (its record): unless the entry changed
// since (it is no longer fixed to the MAC address pinned), the entry that
// was there before is put back, or the pinned one removed.
TakeBackResult TakeBackPin(const HostChangeRecord& record);
