#include "engine/DeviceSearch.h"

#include "engine/SharedDiscovery.h"
#include "discovery/DiscoveryProtocol.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <chrono>

namespace {

// The start of a sentence; the caller ends it.
std::string CannotOpenText(const PortFailure& failure)
{
    return "Cannot open UDP port 23 of " + DottedText(failure.address) + ": " +
           DiscoveryPorts::OpenFailureText(failure.error);
}

std::optional<uint64_t> NeighbourMac(uint32_t ipAddress)
{
    uint8_t mac[6] = {};
    if (!DiscoveryPorts::ResolveMac(ipAddress, mac))
        return std::nullopt;
    return MacKey(mac);
}

}  // namespace

std::optional<Failure> OpenDiscoveryPorts(const std::vector<uint32_t>& chosen, const DeviceReach& reach,
                                          DiscoveryPorts& ports, const Notice& notice)
{
    // Every local network, not only the chosen ones: an answer is listed with
    // the local address it came to, which the system chooses.
    std::vector<uint32_t> local;
    for (const LocalNetwork& network : reach.Networks())
        local.push_back(network.address);
    for (const uint32_t address : chosen) {
        if (std::find(local.begin(), local.end(), address) == local.end())
            return Failure{ExitStatus::BadInput, "The local address " + DottedText(address) +
                                                     " is not on an interface of this host that is up."};
    }
    const std::vector<PortFailure> failures = ports.Open(chosen.empty() ? local : chosen);
    for (const PortFailure& failure : failures) {
        if (IsPermissionError(failure.error))
            return Failure{ExitStatus::NoSockets, CannotOpenText(failure) + "."};
    }
    if (ports.IsEmpty() && !failures.empty())
        return Failure{ExitStatus::NoSockets, CannotOpenText(failures.front()) + "."};
    for (const PortFailure& failure : failures) {
        if (notice)
            notice(CannotOpenText(failure) + "; it is left out.");
    }
    return std::nullopt;
}

std::optional<Failure> DeviceSearch::Start()
{
    m_listing = AnswerListing(LocalNetworks());
    if (SharedDiscovery* shared = m_work.search.shared) {
        m_shared = shared->Subscribe();
        m_source = m_shared.get();
    } else if (auto failure = OpenDiscoveryPorts(m_work.search.localAddresses, m_listing.Reachability(), m_ports,
                                                m_work.notice)) {
        return failure;
    }
    Broadcast();
    return std::nullopt;
}

void DeviceSearch::Repeat()
{
    Forget();
    Broadcast();
}

void DeviceSearch::Forget()
{
    m_source->Receive(0, [](const Datagram&) {});
    m_listing.Clear();
}

void DeviceSearch::Broadcast()
{
    for (const PortFailure& failure : m_source->Broadcast()) {
        if (m_work.notice)
            m_work.notice("Cannot send the discovery request from " + DottedText(failure.address) + ": " +
                          SocketErrorText(failure.error) + ".");
    }
}

void DeviceSearch::Listen(int waitMs, const std::function<bool(const DeviceInfo&)>& onNewDevice,
                          const std::function<void()>& afterBurst)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    bool stop = false;
    const auto listAnswer = [&](const Datagram& datagram) {
        DeviceInfo info;
        const ReplyDecoding decoding =
            DecodeDiscoveryReply(datagram.data, datagram.size, datagram.source, datagram.local, info);
        for (const DeviceInfo* told : m_listing.Take(info, decoding, NeighbourMac))
            stop = onNewDevice(*told) || stop;
    };
    while (!stop && !m_work.stop->Asked()) {
        int timeoutMs = StopCheckMs;
        if (waitMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                break;
            timeoutMs = static_cast<int>(std::min<long long>(left, StopCheckMs));
        }
        m_source->Receive(timeoutMs, listAnswer);
        afterBurst();
    }
}

BindingRequest DeviceSearch::BindingFor(const DeviceInfo& device, unsigned lifetimeSeconds) const
{
    const DeviceReach& reach = m_listing.Reachability();
    BindingRequest request{device.ipAddress, MacKey(device.macAddress), device.localAddress, reach.Of(device),
                           reach.Networks(), {}, lifetimeSeconds, m_work.stop};
    // Only an address borrowed for a foreign device must avoid them; a copy
    // for every device of a large site would grow with its square.
    if (request.verdict.reach != Reach::Foreign)
        return request;
    const DeviceTable& devices = m_listing.Devices();
    for (std::size_t i = 0; i < devices.Size(); ++i)
        request.heardAddresses.insert(devices[i].ipAddress);
    return request;
}
