// How a listed device can be reached from this host, decided from what one
// discovery heard: `direct` when its address is a host address of the subnet
// of the local address that heard it and no other MAC address answered from
// it; `shared` when another MAC address answered from the same address (a
// connection to it reaches whichever device the host's address resolution
// last saw); `foreign` when its address is outside that subnet, sharing or
// not; `routed` when its address is outside every local subnet and every
// answer from it came after the address was asked by unicast (through a
// router: a device on a local segment answers the broadcast first, and keeps
// the broadcast's reach). Addresses are in network byte order; no platform
// header.
#pragma once

#include "discovery/DiscoveryProtocol.h"
#include "discovery/Ipv4Subnet.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum class Reach { Direct, Shared, Foreign, Routed };

// "direct", "shared", "foreign" or "routed".
const char* ReachName(Reach reach);

// A local IPv4 address and the netmask of its subnet.
struct LocalNetwork {
    uint32_t address;
    uint32_t netmask;
    unsigned interfaceIndex = 0;  // the system's number of its interface, where known

    Ipv4Subnet Subnet() const { return {address, netmask}; }
};


// One listed device's reach, and the other MAC addresses (48-bit numbers, see
// MacKey) that answered from its address, in the order they were first heard.
struct ReachVerdict {
    Reach reach;
    std::vector<uint64_t> sharingMacs;
};

class DeviceReach {
public:
    // `networks`: every local address with its netmask. An answer heard by a
    // local address that is not among them counts as foreign: nothing says
    // the device is in its subnet.
    explicit DeviceReach(std::vector<LocalNetwork> networks = {});

    // Records that the answer's MAC address answered from its IP address;
    // every answer counts, also those from a MAC address already listed.
    void Heard(const DeviceInfo& answer);
    // Records a device listed with its MAC address unknown (all zero) at
    // `ipAddress`: unlike Heard, each call counts as one more device, as
    // nothing tells two such devices apart.
    void HeardWithoutMac(uint32_t ipAddress);

    // Records that an answer came from `ipAddress`, and whether the search
    // had asked that address by unicast before it came.
    void AnswerCame(uint32_t ipAddress, bool askedByUnicast);

    // True when any answer was recorded from `ipAddress`.
    bool AnsweredFrom(uint32_t ipAddress) const { return m_macsByAddress.count(ipAddress) != 0; }

    // The reach of a listed device, from every answer heard so far. A device
    // whose MAC address is unknown shares its address with every other
    // device recorded there, those of unknown MAC address too.
    ReachVerdict Of(const DeviceInfo& device) const;

    // The network of the local address that heard the device, or nullptr
    // when that address is not among the networks.
    const LocalNetwork* NetworkOf(const DeviceInfo& device) const;

    const std::vector<LocalNetwork>& Networks() const { return m_networks; }

    // Forgets the answers heard; the networks stay.
    void ClearAnswers();

private:
    bool IsRouted(uint32_t ipAddress) const;

    std::vector<LocalNetwork> m_networks;
    // The MAC addresses that answered from each IP address, first heard
    // first; all zero once for each device of unknown MAC address.
    std::unordered_map<uint32_t, std::vector<uint64_t>> m_macsByAddress;
    // The addresses answers came from after a unicast request to them, and
    // those answers came from before one (or without any).
    std::unordered_set<uint32_t> m_askedAnswered;
    std::unordered_set<uint32_t> m_unaskedAnswered;
};
