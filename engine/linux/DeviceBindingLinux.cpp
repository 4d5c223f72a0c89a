// Linux: the neighbour entry is pinned and the address borrowed over route
// netlink; both need CAP_NET_ADMIN, and the ARP probe of the addresses to
// borrow needs CAP_NET_RAW. The borrowed address has a kernel lifetime, so it
// (and the route with it) goes even if the program is killed.
#include "engine/DeviceBinding.h"

#include "engine/RoutedRule.h"

#include "engine/AddressChoice.h"
#include "engine/ReachTexts.h"
#include "engine/linux/AddressProbe.h"
#include "engine/linux/BorrowedAddress.h"
#include "engine/linux/Interfaces.h"
#include "engine/linux/NeighbourTable.h"

#include <algorithm>

namespace {

// How long the probes of the addresses to borrow are answered.
constexpr int ProbeWaitMs = 600;
// How many addresses next to the device's are probed at once.
constexpr std::size_t ProbedAddresses = 8;

}  // namespace

struct DeviceBinding::Host {
    std::string interfaceName;
    int interfaceIndex = 0;
    // Declared first, so that it ends last: until everything below is put
    // back, the work is let end by itself.
    std::optional<WorkStop::Hold> held;
    // Declared before the borrowed address: the route and the address go
    // first, then the neighbour entry is put back.
    std::optional<PinnedNeighbour> pin;
    std::unique_ptr<BorrowedAddress> borrowed;
};

namespace {

// The addresses next to the device's that no device and no local address uses.
std::vector<uint32_t> Candidates(const BindingRequest& request)
{
    std::set<uint32_t> taken = request.heardAddresses;
    for (const LocalNetwork& network : request.networks)
        taken.insert(network.address);
    return BorrowCandidates(request.ipAddress, taken, ProbedAddresses);
}

// An address next to the device's that no host answers for, borrowed with a
// route to the device; or why not.
std::optional<std::string> Borrow(const BindingRequest& request, int interfaceIndex,
                                  std::unique_ptr<BorrowedAddress>& borrowed)
{
    const std::vector<uint32_t> candidates = Candidates(request);
    const AddressProbeResult probe = ProbeAddresses(interfaceIndex, candidates, ProbeWaitMs);
    if (!probe.failure.empty())
        return probe.failure;
    const auto free = std::find_if(candidates.begin(), candidates.end(),
                                   [&](uint32_t address) { return probe.holders.count(address) == 0; });
    if (free == candidates.end())
        return std::string("every address next to the device's own is in use");
    borrowed = std::make_unique<BorrowedAddress>(interfaceIndex, *free, request.ipAddress, request.lifetimeSeconds);
    if (!borrowed->IsAdded())
        return borrowed->ErrorText();
    return std::nullopt;
}

}  // namespace

namespace {

// Why the device cannot be reached safely, and what to do.
std::string RefusalText(const BindingRequest& request, const std::string& problem, const std::string& interfaceName)
{
    if (request.verdict.reach == Reach::Shared)
        return SharedRefusalText(request.ipAddress, request.mac, request.verdict.sharingMacs, problem);
    LocalNetwork heardBy{request.localAddress, 0xFFFFFFFFu};
    for (const LocalNetwork& network : request.networks) {
        if (network.address == request.localAddress)
            heardBy = network;
    }
    const std::vector<uint32_t> next = Candidates(request);
    const uint32_t suggested = next.empty() ? request.ipAddress : next.front();
    return ForeignRefusalText(request.ipAddress, request.mac, heardBy, problem,
                              LinuxAddAddressCommand(interfaceName, suggested));
}

}  // namespace

DeviceBinding::DeviceBinding(const BindingRequest& request) : m_request(request), m_host(std::make_unique<Host>())
{
    if (const std::optional<InterfaceAddress> heardOn = InterfaceOf(request.localAddress)) {
        m_host->interfaceName = heardOn->interfaceName;
        m_host->interfaceIndex = static_cast<int>(heardOn->network.interfaceIndex);
    }
    if (request.verdict.reach == Reach::Direct)
        return;
    if (request.verdict.reach == Reach::Routed) {
        m_refusal = RoutedRunRefusal(request.ipAddress, request.mac, request.verdict.sharingMacs);
        return;
    }
    std::optional<std::string> problem;
    if (m_host->interfaceIndex == 0)
        problem = "the interface of the local address is gone";
    else {
        if (request.stop)
            m_host->held.emplace(*request.stop);
        m_host->pin.emplace(m_host->interfaceIndex, request.ipAddress, MacAddressOf(request.mac));
        if (!m_host->pin->IsPinned())
            problem = m_host->pin->ErrorText();
        else if (request.verdict.reach == Reach::Foreign)
            problem = Borrow(request, m_host->interfaceIndex, m_host->borrowed);
    }
    if (!problem)
        return;
    const std::string interfaceName = m_host->interfaceName;
    m_host = std::make_unique<Host>();  // puts back what was changed
    m_refusal = Failure{ExitStatus::NotSafelyReached, RefusalText(request, *problem, interfaceName)};
}

DeviceBinding::~DeviceBinding() = default;

std::optional<Failure> DeviceBinding::CheckNeighbour() const
{
    const std::optional<MacAddress> found = NeighbourMac(m_request.ipAddress, m_host->interfaceIndex);
    return NeighbourMismatch(m_request.ipAddress, m_request.mac,
                             found ? std::optional<uint64_t>(MacKeyOf(*found)) : std::nullopt);
}

ExchangePath DeviceBinding::Path() const
{
    // Behind a router the host's neighbour entry is the router's.
    if (m_request.verdict.reach == Reach::Routed)
        return {m_request.localAddress, m_host->interfaceName, {},
                RoutedChangeCheck(m_request.ipAddress, m_request.mac, m_request.askAgain)};
    const uint32_t source = m_host->borrowed ? m_host->borrowed->Address() : m_request.localAddress;
    const bool fixed = m_host->pin.has_value();
    return {source, m_host->interfaceName, [this, fixed](bool connected) {
                return connected || fixed ? CheckNeighbour() : std::nullopt;
            }, {}};
}

std::map<uint32_t, std::set<uint64_t>> HostsAnswering(uint32_t localAddress, const std::vector<uint32_t>& addresses)
{
    const std::optional<InterfaceAddress> link = InterfaceOf(localAddress);
    if (!link || addresses.empty())
        return {};
    return ProbeAddresses(static_cast<int>(link->network.interfaceIndex), addresses, ProbeWaitMs).holders;
}
