// One discovery run by a command: the sockets of the chosen local addresses,
// the request sent once from each, and the answers checked, decoded and
// listed through the device table (a later answer from a listed MAC address
// is dropped), in arrival order; a short answer's MAC address comes from the
// host's neighbour table where that can be trusted (AnswerListing). Every
// answer, listed or not, also counts for each device's reach.
#pragma once

#include "engine/AnswerListing.h"
#include "engine/DeviceBinding.h"
#include "engine/DeviceWork.h"
#include "engine/DiscoveryPorts.h"
#include "engine/Failure.h"
#include "discovery/DeviceReach.h"
#include "discovery/DeviceTable.h"
#include "engine/SweepSchedule.h"

#include <chrono>
#include <unordered_set>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Opens into `ports` the discovery sockets of `chosen` (empty: every local
// address of `reach`). Sockets that cannot be opened are reported on
// standard error and left out; it fails when `chosen` holds an address that
// is not local, when binding port 23 is not permitted, or when no socket
// could be opened.
// Sockets left out are told to `notice`.
std::optional<Failure> OpenDiscoveryPorts(const std::vector<uint32_t>& chosen, const DeviceReach& reach,
                                          DiscoveryPorts& ports, const Notice& notice);

class DeviceSearch {
public:
    // For `work`, which outlives the search: its stop ends a Listen, its
    // notice hears of sockets left out and requests that could not be sent.
    explicit DeviceSearch(const DeviceWork& work) : m_work(work) {}
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    // Opens the discovery sockets of the work's local addresses
    // (OpenDiscoveryPorts; with a shared discovery, its sockets are read
    // instead) and sends the request from each (unless the work's search
    // leaves the broadcast out); the work's sweep starts with the next
    // Listen. Nothing is sent when it fails.
    std::optional<Failure> Start();

    // Sends the sweep's requests as they are due, and lists the answers that
    // arrive until `waitMs` after the last request (negative: until
    // interrupted). `onNewDevice` is called for each device as it is listed,
    // and again for one listed with a MAC address from the neighbour table
    // when a later answer makes its MAC address unknown; it stops the
    // listening by returning true. `afterBurst` runs each time the waiting
    // answers have been read, before the next wait.
    void Listen(int waitMs, const std::function<bool(const DeviceInfo&)>& onNewDevice,
                const std::function<void()>& afterBurst);

    // Forgets the devices listed so far, the answers heard and those still
    // waiting, and sends the request again from every open socket (failed
    // sends are told to the notice) and starts the sweep again, so that the
    // next Listen lists each device as it answers now.
    void Repeat();
    // Forgets as Repeat does, and sends the broadcast (unless left out) and
    // a unicast request to each of `addresses` at once, instead of the
    // sweep: a verification that watches a few devices behind a router.
    void RepeatAsking(const std::vector<uint32_t>& addresses);
    // Forgets as Repeat does, without a request: the next Listen lists each
    // device as it answers the next request that anyone sends.
    void Forget();

    const DeviceTable& Devices() const { return m_listing.Devices(); }
    // Each listed device's reach, and every local address's netmask.
    const DeviceReach& Reachability() const { return m_listing.Reachability(); }
    // True while a listed device holds the MAC address the neighbour table
    // gave for its short answer, which a later answer may still take away.
    bool HoldsNeighbourMac(const DeviceInfo& device) const { return m_listing.HoldsNeighbourMac(device); }
    // What binding a listed device to its MAC address needs to know from
    // this search, for exchanges that last at most `lifetimeSeconds`.
    BindingRequest BindingFor(const DeviceInfo& device, unsigned lifetimeSeconds) const;
    // The MAC addresses that answer a unicast request to `address` from
    // `local` within `waitMs` (SharedDiscovery::AskAgain); none without a
    // sweep or a shared discovery.
    std::vector<uint64_t> AskAddress(uint32_t local, uint32_t address, unsigned waitMs) const;

private:
    using Clock = std::chrono::steady_clock;

    void Broadcast();
    void StartSweep();
    // Sends the requests of the sweep that are due; the time the next is
    // due, or nothing when the sweep has ended.
    std::optional<Clock::time_point> SendDue();
    void SendUnicast(uint32_t address);
    void TellUnasked();
    // Tells the work's sweep progress, at most every ProgressEveryMs unless
    // the sweep `ended`.
    void TellProgress(bool ended);

    const DeviceWork& m_work;

    DiscoveryPorts m_ports;
    // The sockets shared with other searches (serve's), or, for a sweep, this
    // search's own shared with the bindings of the devices it found; before
    // the subscription to them, which goes first.
    std::shared_ptr<SharedDiscovery> m_discovery;
    std::unique_ptr<AnswerSource> m_shared;
    AnswerSource* m_source = &m_ports;
    AnswerListing m_listing;

    std::optional<SweepSchedule> m_sweep;
    Clock::time_point m_sweepStart;
    std::optional<Clock::time_point> m_lastRequest;
    // Every address the sweep sent a request to in this search.
    std::unordered_set<uint32_t> m_asked;
    unsigned m_unasked = 0;  // of this sweep: no route, or none from a socket
    std::optional<Clock::time_point> m_progressTold;
};
