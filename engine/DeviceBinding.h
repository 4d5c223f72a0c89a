// What one device's exchanges need from the host so that they reach that
// device, known by its MAC address, and no other: for a device that shares
// its address with others, the host's neighbour entry fixed to its MAC; for
// a device outside the subnet of the local address that heard it, also an
// address borrowed in its subnet with a route to it; for a device behind a
// router, nothing on the host: the rule of RoutedRule.h instead. Everything
// is taken
// back when the object goes. Every exchange with the device leaves from the
// local address that heard it (or the one borrowed for it) and by that
// address's interface, and right before each request, reads included, the
// neighbour entry there must still hold its MAC.
#pragma once

#include "engine/Failure.h"
#include "engine/JsonExchange.h"
#include "discovery/DeviceReach.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct BindingRequest {
    uint32_t ipAddress;             // network byte order
    uint64_t mac;                   // MacKey form
    uint32_t localAddress;          // the local address that heard it
    ReachVerdict verdict;
    std::vector<LocalNetwork> networks;  // every local address with its netmask
    std::set<uint32_t> heardAddresses;   // for a foreign device: addresses devices answered from, never borrowed
    unsigned lifetimeSeconds;            // how long the exchanges may take at most
    // The stop of the work the device is bound for: held while the host is
    // changed, so that the work is let end by itself and take it back.
    const WorkStop* stop = nullptr;
    // For a routed device: asks its address once more by unicast and gives
    // the MAC addresses that answered (RoutedRecheckRefusal).
    std::function<std::vector<uint64_t>()> askAgain;
};

// Room for a device's read, write and reboot, each at its longest, before a
// borrowed address lapses by itself.
inline unsigned BindingLifetimeSeconds(unsigned connectMs, unsigned answerMs)
{
    return 3 * (connectMs + answerMs) / 1000 + 10;
}

class DeviceBinding {
public:
    // Sets up what the device's reach needs. When that cannot be done
    // safely, nothing is set up and Refusal() says why (status 8).
    explicit DeviceBinding(const BindingRequest& request);
    ~DeviceBinding();
    DeviceBinding(const DeviceBinding&) = delete;
    DeviceBinding& operator=(const DeviceBinding&) = delete;

    const std::optional<Failure>& Refusal() const { return m_refusal; }

    // Nothing while the host's neighbour entry for the device's address, on
    // the interface that reaches it, still holds its MAC address; else
    // (another host took the address over, or the entry cannot be read)
    // status 8 naming both MAC addresses.
    std::optional<Failure> CheckNeighbour() const;

    // The path of the device's exchanges, valid while the object lives. Its
    // check is CheckNeighbour on each connection made; before connecting
    // too where the entry is fixed (a learnt one may still name the address's
    // earlier holder until the connection resolves it anew).
    ExchangePath Path() const;

private:
    struct Host;  // the platform's part: what was changed on the host

    BindingRequest m_request;
    std::unique_ptr<Host> m_host;
    std::optional<Failure> m_refusal;
};

// For each of `addresses` that a host answers an ARP probe for on the link
// of `localAddress`, the MAC addresses (MacKey form) that answered; all are
// probed at once. Empty where the platform cannot probe or the program may
// not (Linux without CAP_NET_RAW): the probe is then skipped.
std::map<uint32_t, std::set<uint64_t>> HostsAnswering(uint32_t localAddress, const std::vector<uint32_t>& addresses);
