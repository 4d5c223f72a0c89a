// The devices one discovery of sondar-cli lists from the answers it hears,
// with what each answer says about the reach of every device (the device
// table and the reach together).
//
// An answer too short to carry a MAC address gets one from the host's
// neighbour table. That table holds one MAC address per IP address: the
// device it last heard there. It names the device of a short answer only
// while no other answer came from that address, and only when its MAC
// address is no other listed device's: otherwise the device is listed with
// its MAC address unknown (all zero), so that a connection by MAC address
// never goes to it and the device that does have the MAC address is listed
// as itself. A MAC address taken from the table stays in doubt for the whole
// discovery: a later answer from the address, or one that carries that MAC
// address, makes it unknown. Identical short answers from one address are
// one device answering again (nothing tells them apart). No platform header.
#pragma once

#include "discovery/DeviceReach.h"
#include "discovery/DeviceTable.h"
#include "discovery/DiscoveryProtocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// The MAC address (MacKey form) that the host's neighbour table holds for an
// IPv4 address (network order), if any.
using NeighbourLookup = std::function<std::optional<uint64_t>(uint32_t ipAddress)>;

class AnswerListing {
public:
    explicit AnswerListing(std::vector<LocalNetwork> networks = {});

    // Takes one accepted answer (`decoding` says whether it carried a MAC
    // address; `neighbourMac` is asked only for a short answer from an
    // address nothing else answered from). Returns the devices to tell of,
    // in this order: each listed before whose MAC address became unknown
    // through it, and the device it listed, if any.
    std::vector<const DeviceInfo*> Take(const DeviceInfo& answer, ReplyDecoding decoding,
                                        const NeighbourLookup& neighbourMac);

    // True while `device` (a listed record) holds the MAC address the
    // neighbour table gave for its short answer: a later answer may still
    // make it unknown.
    bool HoldsNeighbourMac(const DeviceInfo& device) const;

    // Records whether an answer from `ipAddress` came after a unicast
    // request to it (DeviceReach::AnswerCame).
    void AnswerCame(uint32_t ipAddress, bool askedByUnicast) { m_reach.AnswerCame(ipAddress, askedByUnicast); }

    const DeviceTable& Devices() const { return m_devices; }
    // Each listed device's reach, and every local address's netmask.
    const DeviceReach& Reachability() const { return m_reach; }

    // Forgets the devices and the answers; the networks stay.
    void Clear();

private:
    std::vector<const DeviceInfo*> TakeShort(const DeviceInfo& answer, const NeighbourLookup& neighbourMac);
    // `mac` proves to be another device's: a device holding it from the
    // neighbour table loses it, and its address counts as shared with `mac`
    // (the table sends a connection to that address there).
    void GiveUpNeighbourMac(uint64_t mac, std::vector<const DeviceInfo*>& told);
    // The device of the short answer at `index` loses the MAC address the
    // neighbour table gave it; it is added to `told`.
    void ForgetNeighbourMac(std::size_t index, std::vector<const DeviceInfo*>& told);

    DeviceTable m_devices;
    DeviceReach m_reach;
    // The listed devices of short answers at each address (table indexes).
    std::unordered_map<uint32_t, std::vector<std::size_t>> m_shortAt;
    // The devices holding a MAC address from the neighbour table, by that
    // MAC address and by their address (at most one there: the only answer
    // from it).
    std::unordered_map<uint64_t, std::size_t> m_neighbourMacs;
    std::unordered_map<uint32_t, std::size_t> m_neighbourMacAt;
};
