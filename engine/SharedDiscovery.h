// One set of discovery sockets for a whole process that searches again and
// again while it reads and writes devices (serve): port 23 of an address
// can be bound only once, and a device that answers one search answers all
// that are listening. Every DeviceSearch handed one (SearchOptions) reads
// the answers from it, with a device table of its own, and sends its
// requests through it.
#pragma once

#include "engine/DeviceWork.h"
#include "engine/DiscoveryPorts.h"
#include "engine/Failure.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SharedDiscovery {
public:
    SharedDiscovery() = default;
    ~SharedDiscovery();
    SharedDiscovery(const SharedDiscovery&) = delete;
    SharedDiscovery& operator=(const SharedDiscovery&) = delete;

    // Opens the sockets as DeviceSearch::Start does (its failures are the
    // same) and starts reading them on a thread of its own.
    std::optional<Failure> Start(const std::vector<uint32_t>& chosen, const Notice& notice);

    // Every answer read from now on, until the returned source goes; its
    // requests go out from every shared socket.
    std::unique_ptr<AnswerSource> Subscribe();

    // Sends the discovery request to `address` alone from `local`, and gives
    // the MAC addresses of the answers from that address within `waitMs`, in
    // arrival order (0 for an answer without one). Safe beside every other
    // search on the sockets.
    std::vector<uint64_t> AskAgain(uint32_t local, uint32_t address, unsigned waitMs);

private:
    class Subscription;

    void Read();
    void Unsubscribe(const Subscription* subscription);
    std::vector<PortFailure> Broadcast();
    int Unicast(uint32_t local, uint32_t address);

    DiscoveryPorts m_ports;
    std::mutex m_mutex;  // guards m_subscriptions, and sends
    std::vector<Subscription*> m_subscriptions;
    std::atomic<bool> m_stopping{false};
    std::thread m_reader;
};
