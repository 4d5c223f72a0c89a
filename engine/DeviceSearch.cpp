/*
 * Asks for devices by broadcast and, when a sweep is set, by requests to single addresses, and
 * lists those that answer. Start chooses where the datagrams come from, a SharedDiscovery or the
 * search's own ports, and has to succeed before the other calls, which work on that source. Listen
 * drives the search: each turn sends the sweep requests that are due, waits for answers and hands
 * new devices to the caller. BindingFor then gathers what the exchanges with a listed device need.
 */
#include "engine/DeviceSearch.h"

#include "engine/RoutedRule.h"
#include "engine/SharedDiscovery.h"
#include "engine/Socket.h"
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

// Nothing when the address cannot be resolved, so that the zeros in `mac` are not taken for a MAC
// address.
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
    // Checked before a port is opened, so that a wrong address is reported as bad input and not as
    // a socket failure.
    for (const uint32_t address : chosen) {
        if (std::find(local.begin(), local.end(), address) == local.end())
            return Failure{ExitStatus::BadInput, "The local address " + DottedText(address) +
                                                     " is not on an interface of this host that is up."};
    }
    const std::vector<PortFailure> failures = ports.Open(chosen.empty() ? local : chosen);
    // A missing permission ends the search at once, even when other ports did open. Any other
    // failure is fatal only when no port is open; otherwise the port is named in a notice and left
    // out.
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
        // Shares no ownership: the pointer is made with an empty owner, so it neither keeps nor
        // deletes the caller's SharedDiscovery. That object must outlive this search and every
        // askAgain made from it.
        m_discovery = std::shared_ptr<SharedDiscovery>(std::shared_ptr<void>(), shared);
    } else if (!m_work.search.sweep.empty()) {
        // A device behind a router is asked again right before each change,
        // maybe after the search is gone: its bindings keep the sockets.
        auto own = std::make_shared<SharedDiscovery>();
        if (auto failure = own->Start(m_work.search.localAddresses, m_work.notice))
            return failure;
        m_discovery = std::move(own);
    }
    if (m_discovery) {
        m_shared = m_discovery->Subscribe();
        // Points into m_shared, so the subscription has to be kept as long as the source is used.
        m_source = m_shared.get();
    } else if (auto failure = OpenDiscoveryPorts(m_work.search.localAddresses, m_listing.Reachability(), m_ports,
                                                m_work.notice)) {
        return failure;
    }
    // Only now that the sockets are there, or the answers would have nowhere to arrive.
    if (m_work.search.broadcast)
        Broadcast();
    StartSweep();
    return std::nullopt;
}

void DeviceSearch::Repeat()
{
    // Before the new request: done after it, this could throw away the first answers to it.
    Forget();
    if (m_work.search.broadcast)
        Broadcast();
    StartSweep();
}

// Sends to all the given addresses at once, without the sweep's rate, and drops a sweep that is
// still running. The count of unsent requests starts again at 0, so the notice speaks of this
// round alone.
void DeviceSearch::RepeatAsking(const std::vector<uint32_t>& addresses)
{
    Forget();
    if (m_work.search.broadcast)
        Broadcast();
    m_sweep.reset();
    m_unasked = 0;
    for (const uint32_t address : addresses)
        SendUnicast(address);
    TellUnasked();
}

// Without a discovery object (none shared and no sweep set) nothing is asked and the result is
// empty.
std::vector<uint64_t> DeviceSearch::AskAddress(uint32_t local, uint32_t address, unsigned waitMs) const
{
    return m_discovery ? m_discovery->AskAgain(local, address, waitMs) : std::vector<uint64_t>();
}

void DeviceSearch::Forget()
{
    // A wait of 0 with a callback that does nothing: answers to the earlier round that are already
    // waiting are read and dropped, so they do not enter the new list.
    m_source->Receive(0, [](const Datagram&) {});
    m_listing.Clear();
}

void DeviceSearch::Broadcast()
{
    // An address that cannot send is told as a notice; it does not end the search.
    for (const PortFailure& failure : m_source->Broadcast()) {
        if (m_work.notice)
            m_work.notice("Cannot send the discovery request from " + DottedText(failure.address) + ": " +
                          SocketErrorText(failure.error) + ".");
    }
}

void DeviceSearch::StartSweep()
{
    m_sweep.reset();
    m_unasked = 0;
    if (m_work.search.sweep.empty())
        return;
    m_sweep.emplace(m_work.search.sweep, m_work.search.rate);
    // The sweep counts in microseconds from this moment; SendDue converts to and from the clock
    // with it.
    m_sweepStart = Clock::now();
}

// Sends what is due and returns the time of the next request, or nothing when no sweep is left. An
// address from Next is sent at once; no address but a due time means waiting; neither means that
// the sweep is over.
std::optional<DeviceSearch::Clock::time_point> DeviceSearch::SendDue()
{
    while (m_sweep && !m_work.stop->Asked()) {
        const Clock::time_point now = Clock::now();
        const auto nowUs = std::chrono::duration_cast<std::chrono::microseconds>(now - m_sweepStart).count();
        if (const std::optional<uint32_t> address = m_sweep->Next(static_cast<uint64_t>(nowUs))) {
            SendUnicast(*address);
            m_lastRequest = now;
            TellProgress(false);
            continue;
        }
        if (const std::optional<uint64_t> dueUs = m_sweep->NextDueUs())
            return m_sweepStart + std::chrono::microseconds(*dueUs);
        // Before the reset, since TellProgress says nothing without a sweep.
        TellProgress(true);
        TellUnasked();
        m_sweep.reset();
    }
    if (m_sweep) {
        TellProgress(true);  // stopped
        m_sweep.reset();
    }
    return std::nullopt;
}

void DeviceSearch::TellProgress(bool ended)
{
    // Often enough to be seen moving, seldom enough to cost nothing.
    constexpr auto ProgressEvery = std::chrono::milliseconds(100);
    if (!m_work.sweepProgress || !m_sweep)
        return;
    const Clock::time_point now = Clock::now();
    // The last call of a sweep is told however soon it comes, so that the final figures are shown.
    if (!ended && m_progressTold && now - *m_progressTold < ProgressEvery)
        return;
    m_progressTold = now;
    m_work.sweepProgress(m_sweep->FirstAsked(), m_sweep->Size(), m_listing.Devices().Size(), ended);
}

void DeviceSearch::SendUnicast(uint32_t address)
{
    const std::optional<uint32_t> local = RouteSourceFor(address);
    if (!local) {
        // Counted only; TellUnasked puts them all in one notice instead of one for each address.
        ++m_unasked;
        return;
    }
    // Before the send: its answer may be read at once.
    m_asked.insert(address);
    if (m_source->Unicast(*local, address) != 0)
        ++m_unasked;
}

void DeviceSearch::TellUnasked()
{
    if (m_unasked != 0 && m_work.notice)
        m_work.notice(std::to_string(m_unasked) + " requests of the sweep were not sent: no route leads to their "
                      "addresses, the route leaves from a local address without a discovery socket, or the send "
                      "failed.");
}

// Listens until waitMs after the start or after the last sweep request, whichever is later: with
// 3000, a last request 5000 ms after the start moves the end to 8000. A negative waitMs sets no
// end; then only a stop or onNewDevice returning true ends it.
void DeviceSearch::Listen(int waitMs, const std::function<bool(const DeviceInfo&)>& onNewDevice,
                          const std::function<void()>& afterBurst)
{
    const auto wait = std::chrono::milliseconds(std::max(waitMs, 0));
    Clock::time_point end = Clock::now() + wait;
    bool stop = false;
    const auto listAnswer = [&](const Datagram& datagram) {
        DeviceInfo info;
        const ReplyDecoding decoding =
            DecodeDiscoveryReply(datagram.data, datagram.size, datagram.source, datagram.local, info);
        if (decoding == ReplyDecoding::Accepted || decoding == ReplyDecoding::AcceptedWithoutMac) {
            m_listing.AnswerCame(datagram.source, m_asked.count(datagram.source) != 0);
            if (m_sweep)
                m_sweep->Answered(datagram.source);
        }
        // The call stands left of the ||, so each device is told even after one has asked to stop;
        // the other way round, the rest would be skipped.
        for (const DeviceInfo* told : m_listing.Take(info, decoding, NeighbourMac))
            stop = onNewDevice(*told) || stop;
    };
    while (!stop && !m_work.stop->Asked()) {
        const std::optional<Clock::time_point> nextRequest = SendDue();
        if (m_lastRequest)
            end = std::max(end, *m_lastRequest + wait);
        // While a request is still to come, the listening goes on past it.
        int timeoutMs = StopCheckMs;
        if (nextRequest || waitMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextRequest.value_or(end) - Clock::now()).count();
            // A request that is already due does not end the listening: the wait becomes 0 and the
            // next turn sends it.
            if (left <= 0 && !nextRequest)
                break;
            // Capped at StopCheckMs, so that a stop is noticed during a long wait.
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, StopCheckMs));
        }
        m_source->Receive(timeoutMs, listAnswer);
        // Called after each wait, also when no answer came.
        afterBurst();
    }
}

BindingRequest DeviceSearch::BindingFor(const DeviceInfo& device, unsigned lifetimeSeconds) const
{
    const DeviceReach& reach = m_listing.Reachability();
    // Filled by position in the order BindingRequest declares its members; heardAddresses and
    // askAgain start empty.
    BindingRequest request{device.ipAddress, MacKey(device.macAddress), device.localAddress, reach.Of(device),
                           reach.Networks(), {}, lifetimeSeconds, m_work.stop, {}};
    if (request.verdict.reach == Reach::Routed && m_discovery) {
        // Captures copies and not the search itself, because the binding may ask after the search
        // is gone.
        request.askAgain = [discovery = m_discovery, local = device.localAddress, address = device.ipAddress] {
            return discovery->AskAgain(local, address, RoutedRecheckMs);
        };
    }
    // Only an address borrowed for a foreign device must avoid them; a copy
    // for every device of a large site would grow with its square.
    if (request.verdict.reach != Reach::Foreign)
        return request;
    const DeviceTable& devices = m_listing.Devices();
    for (std::size_t i = 0; i < devices.Size(); ++i)
        request.heardAddresses.insert(devices[i].ipAddress);
    return request;
}
