// Windows: the build reaches only direct devices (and those behind a router,
// which need nothing of the host), checked against the host's
// neighbour table before each request that changes them. Fixing a neighbour
// entry and borrowing an address (CreateIpNetEntry2,
// CreateUnicastIpAddressEntry) would stay on the host if the program were
// killed: Windows gives neither a lifetime that the system ends by itself. So
// a shared or foreign device is refused, with what to do instead.
#include "engine/DeviceBinding.h"

#include "engine/AddressChoice.h"
#include "engine/ReachTexts.h"
#include "engine/RoutedRule.h"
#include "engine/win/NeighbourTableWindows.h"

#include <memory>

struct DeviceBinding::Host {};


DeviceBinding::DeviceBinding(const BindingRequest& request) : m_request(request), m_host(std::make_unique<Host>())
{
    if (request.verdict.reach == Reach::Direct)
        return;
    if (request.verdict.reach == Reach::Routed) {
        m_refusal = RoutedRunRefusal(request.ipAddress, request.mac, request.verdict.sharingMacs);
        return;
    }
    const char* const why = "the Windows build reaches only devices alone at an address of a local subnet";
    if (request.verdict.reach == Reach::Shared) {
        m_refusal = Failure{ExitStatus::NotSafelyReached,
                            SharedRefusalText(request.ipAddress, request.mac, request.verdict.sharingMacs, why)};
        return;
    }
    LocalNetwork heardBy{request.localAddress, 0xFFFFFFFFu};
    for (const LocalNetwork& network : request.networks) {
        if (network.address == request.localAddress)
            heardBy = network;
    }
    std::set<uint32_t> taken = request.heardAddresses;
    const std::vector<uint32_t> next = BorrowCandidates(request.ipAddress, taken, 1);
    const std::string command =
        WindowsAddAddressCommand(heardBy.interfaceIndex, next.empty() ? request.ipAddress : next.front());
    m_refusal = Failure{ExitStatus::NotSafelyReached,
                        ForeignRefusalText(request.ipAddress, request.mac, heardBy, why, command)};
}

DeviceBinding::~DeviceBinding() = default;

std::optional<Failure> DeviceBinding::CheckNeighbour() const
{
    unsigned interfaceIndex = 0;
    for (const LocalNetwork& network : m_request.networks) {
        if (network.address == m_request.localAddress)
            interfaceIndex = network.interfaceIndex;
    }
    return NeighbourMismatch(m_request.ipAddress, m_request.mac,
                             NeighbourMacKey(m_request.ipAddress, interfaceIndex));
}

ExchangePath DeviceBinding::Path() const
{
    // Behind a router the host's neighbour entry is the router's.
    if (m_request.verdict.reach == Reach::Routed)
        return {m_request.localAddress, {}, {}, RoutedChangeCheck(m_request.ipAddress, m_request.mac, m_request.askAgain)};
    return {m_request.localAddress, {}, [this](bool connected) {
                return connected ? CheckNeighbour() : std::nullopt;
            }, {}};
}

std::map<uint32_t, std::set<uint64_t>> HostsAnswering(uint32_t, const std::vector<uint32_t>&) { return {}; }
