// Windows: the build reaches only direct devices. Fixing a neighbour entry
// and borrowing an address (CreateIpNetEntry2, CreateUnicastIpAddressEntry)
// would stay on the host if the program were killed: Windows gives neither a
// lifetime that the system ends by itself. So a shared or foreign device is
// refused, with what to do instead.
#include "cli/DeviceBinding.h"

#include "cli/AddressChoice.h"
#include "cli/ReachTexts.h"
#include "discovery/DeviceRecordText.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <memory>
#include <new>

struct DeviceBinding::Host {};

namespace {

// The MAC address the host's ARP table holds for `ipAddress`; nothing when
// it holds none or the table cannot be read.
std::optional<uint64_t> ArpTableMac(uint32_t ipAddress, bool& readable)
{
    ULONG size = 0;
    readable = false;
    if (::GetIpNetTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    auto* table = reinterpret_cast<MIB_IPNETTABLE*>(buffer.get());
    if (!buffer || ::GetIpNetTable(table, &size, FALSE) != NO_ERROR)
        return std::nullopt;
    readable = true;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPNETROW& row = table->table[i];
        if (row.dwAddr == ipAddress && row.dwPhysAddrLen == 6 && row.dwType != MIB_IPNET_TYPE_INVALID) {
            MacAddress mac;
            std::copy(row.bPhysAddr, row.bPhysAddr + 6, mac.begin());
            return MacKeyOf(mac);
        }
    }
    return std::nullopt;
}

}  // namespace

DeviceBinding::DeviceBinding(const BindingRequest& request) : m_request(request), m_host(std::make_unique<Host>())
{
    if (request.verdict.reach == Reach::Direct)
        return;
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
    bool readable = false;
    const std::optional<uint64_t> found = ArpTableMac(m_request.ipAddress, readable);
    // Where the table cannot be read (wine has none) a direct device goes on:
    // no other device answered from its address.
    if (!readable || found == m_request.mac)
        return std::nullopt;
    return Failure{ExitStatus::NotSafelyReached, NeighbourMismatchText(m_request.ipAddress, m_request.mac, found)};
}

std::set<uint64_t> HostsAnswering(uint32_t, uint32_t) { return {}; }
