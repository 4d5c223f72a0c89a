#include "engine/AnswerListing.h"

#include "discovery/DeviceRecordText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Two answers say the same when every field they carry but the MAC address
// is the same; the local address that heard each does not count.
bool SameAnswer(const DeviceInfo& a, const DeviceInfo& b)
{
    return a.versionFormat == b.versionFormat && a.serialNumber == b.serialNumber && a.auxData == b.auxData &&
           a.version == b.version && std::memcmp(a.description, b.description, sizeof a.description) == 0;
}

DeviceInfo WithMac(DeviceInfo info, uint64_t mac)
{
    const MacAddress bytes = MacAddressOf(mac);
    std::copy(bytes.begin(), bytes.end(), info.macAddress);
    return info;
}

}  // namespace

AnswerListing::AnswerListing(std::vector<LocalNetwork> networks) : m_reach(std::move(networks)) {}

std::vector<const DeviceInfo*> AnswerListing::Take(const DeviceInfo& answer, ReplyDecoding decoding,
                                                   const NeighbourLookup& neighbourMac)
{
    if (decoding == ReplyDecoding::AcceptedWithoutMac)
        return TakeShort(answer, neighbourMac);
    std::vector<const DeviceInfo*> told;
    if (decoding != ReplyDecoding::Accepted)
        return told;
    // Another answer from the address of a device that holds a MAC address
    // from the neighbour table: the table no longer tells which device is
    // whose.
    const auto at = m_neighbourMacAt.find(answer.ipAddress);
    if (at != m_neighbourMacAt.end())
        ForgetNeighbourMac(at->second, told);
    GiveUpNeighbourMac(MacKey(answer.macAddress), told);
    m_reach.Heard(answer);
    if (const DeviceInfo* listed = m_devices.Add(answer))
        told.push_back(listed);
    return told;
}

std::vector<const DeviceInfo*> AnswerListing::TakeShort(const DeviceInfo& answer, const NeighbourLookup& neighbourMac)
{
    std::vector<const DeviceInfo*> told;
    std::vector<std::size_t>& shortHere = m_shortAt[answer.ipAddress];
    for (const std::size_t index : shortHere) {
        if (SameAnswer(m_devices[index], answer))
            return told;
    }
    const auto at = m_neighbourMacAt.find(answer.ipAddress);
    const bool shared = at != m_neighbourMacAt.end() || m_reach.AnsweredFrom(answer.ipAddress);
    if (at != m_neighbourMacAt.end())
        ForgetNeighbourMac(at->second, told);
    std::optional<uint64_t> mac;
    if (!shared)
        mac = neighbourMac(answer.ipAddress);
    if (mac == uint64_t{0})
        mac.reset();  // an entry without its link-layer address
    shortHere.push_back(m_devices.Size());
    if (mac && !m_devices.IsListed(WithMac(answer, *mac))) {
        m_neighbourMacs.emplace(*mac, shortHere.back());
        m_neighbourMacAt.emplace(answer.ipAddress, shortHere.back());
        told.push_back(m_devices.Add(WithMac(answer, *mac)));
        return told;
    }
    told.push_back(m_devices.AddWithoutMac(answer));
    m_reach.HeardWithoutMac(answer.ipAddress);
    if (mac) {
        // Another device's MAC address: a connection to this address goes
        // to that device, which shares the address.
        GiveUpNeighbourMac(*mac, told);
        m_reach.Heard(WithMac(answer, *mac));
    }
    return told;
}

bool AnswerListing::HoldsNeighbourMac(const DeviceInfo& device) const
{
    const auto at = m_neighbourMacAt.find(device.ipAddress);
    return at != m_neighbourMacAt.end() && &m_devices[at->second] == &device;
}

void AnswerListing::Clear()
{
    m_devices.Clear();
    m_reach.ClearAnswers();
    m_shortAt.clear();
    m_neighbourMacs.clear();
    m_neighbourMacAt.clear();
}

void AnswerListing::GiveUpNeighbourMac(uint64_t mac, std::vector<const DeviceInfo*>& told)
{
    const auto holder = m_neighbourMacs.find(mac);
    if (holder == m_neighbourMacs.end())
        return;
    const std::size_t index = holder->second;
    ForgetNeighbourMac(index, told);
    m_reach.Heard(WithMac(m_devices[index], mac));
}

void AnswerListing::ForgetNeighbourMac(std::size_t index, std::vector<const DeviceInfo*>& told)
{
    const DeviceInfo& device = m_devices[index];
    m_neighbourMacs.erase(MacKey(device.macAddress));
    m_neighbourMacAt.erase(device.ipAddress);
    m_devices.ForgetMac(index);
    m_reach.HeardWithoutMac(device.ipAddress);
    told.push_back(&device);
}
