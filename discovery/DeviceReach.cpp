/*
 * Gathers, per IP address, the MAC addresses that answered and whether answers came after a
 * unicast request, then judges a device's reach from them on demand. Heard and HeardWithoutMac
 * fill the MAC lists, AnswerCame fills the two address sets, and Of reads them all, so the same
 * device can get another verdict after further answers.
 */
#include "discovery/DeviceReach.h"

#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <utility>

const char* ReachName(Reach reach)
{
    switch (reach) {
    case Reach::Direct: return "direct";
    case Reach::Shared: return "shared";
    case Reach::Foreign: return "foreign";
    case Reach::Routed: break;
    }
    return "routed";
}

DeviceReach::DeviceReach(std::vector<LocalNetwork> networks) : m_networks(std::move(networks)) {}

void DeviceReach::Heard(const DeviceInfo& answer)
{
    std::vector<uint64_t>& macs = m_macsByAddress[answer.ipAddress];
    const uint64_t mac = MacKey(answer.macAddress);
    if (std::find(macs.begin(), macs.end(), mac) == macs.end())
        macs.push_back(mac);
}

void DeviceReach::HeardWithoutMac(uint32_t ipAddress) { m_macsByAddress[ipAddress].push_back(0); }

// Later tests override earlier ones: another MAC address turns Direct into Shared, and an address
// outside the hearing network turns either into Routed or Foreign. sharingMacs stays filled in
// that case too.
ReachVerdict DeviceReach::Of(const DeviceInfo& device) const
{
    ReachVerdict verdict{Reach::Direct, {}};
    const auto heard = m_macsByAddress.find(device.ipAddress);
    if (heard != m_macsByAddress.end()) {
        // Only one entry, the device's own, is left out: a MAC address is in
        // the list once, all zero once for each device of unknown MAC address.
        verdict.sharingMacs = heard->second;
        // For a device of unknown MAC address the key is 0: from a list {0, 0} one 0 goes, the
        // other stays and makes the address shared.
        const auto own = std::find(verdict.sharingMacs.begin(), verdict.sharingMacs.end(), MacKey(device.macAddress));
        if (own != verdict.sharingMacs.end())
            verdict.sharingMacs.erase(own);
    }
    if (!verdict.sharingMacs.empty())
        verdict.reach = Reach::Shared;
    const LocalNetwork* local = NetworkOf(device);
    if (!local || !IsHostOfSubnet(device.ipAddress, local->Subnet()))
        verdict.reach = IsRouted(device.ipAddress) ? Reach::Routed : Reach::Foreign;
    return verdict;
}

void DeviceReach::AnswerCame(uint32_t ipAddress, bool askedByUnicast)
{
    (askedByUnicast ? m_askedAnswered : m_unaskedAnswered).insert(ipAddress);
}

void DeviceReach::ClearAnswers()
{
    m_macsByAddress.clear();
    m_askedAnswered.clear();
    m_unaskedAnswered.clear();
}

bool DeviceReach::IsRouted(uint32_t ipAddress) const
{
    // The sets may overlap, and a single unasked answer rules out Routed until ClearAnswers.
    if (m_askedAnswered.count(ipAddress) == 0 || m_unaskedAnswered.count(ipAddress) != 0)
        return false;
    return std::none_of(m_networks.begin(), m_networks.end(),
                        [&](const LocalNetwork& network) { return IsHostOfSubnet(ipAddress, network.Subnet()); });
}

const LocalNetwork* DeviceReach::NetworkOf(const DeviceInfo& device) const
{
    const auto local = std::find_if(m_networks.begin(), m_networks.end(), [&](const LocalNetwork& network) {
        return network.address == device.localAddress;
    });
    // Points into m_networks, so the result must not outlive this object.
    return local == m_networks.end() ? nullptr : &*local;
}
