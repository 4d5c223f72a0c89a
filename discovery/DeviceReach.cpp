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
    case Reach::Foreign: break;
    }
    return "foreign";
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

ReachVerdict DeviceReach::Of(const DeviceInfo& device) const
{
    ReachVerdict verdict{Reach::Direct, {}};
    const auto heard = m_macsByAddress.find(device.ipAddress);
    if (heard != m_macsByAddress.end()) {
        // Only one entry, the device's own, is left out: a MAC address is in
        // the list once, all zero once for each device of unknown MAC address.
        verdict.sharingMacs = heard->second;
        const auto own = std::find(verdict.sharingMacs.begin(), verdict.sharingMacs.end(), MacKey(device.macAddress));
        if (own != verdict.sharingMacs.end())
            verdict.sharingMacs.erase(own);
    }
    if (!verdict.sharingMacs.empty())
        verdict.reach = Reach::Shared;
    const LocalNetwork* local = NetworkOf(device);
    if (!local || !IsHostOfSubnet(device.ipAddress, local->Subnet()))
        verdict.reach = Reach::Foreign;
    return verdict;
}

const LocalNetwork* DeviceReach::NetworkOf(const DeviceInfo& device) const
{
    const auto local = std::find_if(m_networks.begin(), m_networks.end(), [&](const LocalNetwork& network) {
        return network.address == device.localAddress;
    });
    return local == m_networks.end() ? nullptr : &*local;
}
