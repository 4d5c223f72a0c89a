#include "discovery/DeviceTable.h"

uint64_t MacKey(const uint8_t (&macAddress)[6])
{
    uint64_t key = 0;
    for (uint8_t byte : macAddress)
        key = key << 8 | byte;
    return key;
}

bool DeviceTable::IsListed(const DeviceInfo& info) const { return m_macs.count(MacKey(info.macAddress)) != 0; }

const DeviceInfo* DeviceTable::Add(const DeviceInfo& info)
{
    if (!m_macs.insert(MacKey(info.macAddress)).second)
        return nullptr;
    m_records.push_back(std::make_unique<DeviceInfo>(info));
    return m_records.back().get();
}

const DeviceInfo* DeviceTable::FindByMac(const uint8_t (&macAddress)[6]) const
{
    if (m_macs.count(MacKey(macAddress)) == 0)
        return nullptr;
    for (const auto& record : m_records) {
        if (MacKey(record->macAddress) == MacKey(macAddress))
            return record.get();
    }
    return nullptr;
}

const DeviceInfo* DeviceTable::FindByAddress(uint32_t ipAddress) const
{
    for (const auto& record : m_records) {
        if (record->ipAddress == ipAddress)
            return record.get();
    }
    return nullptr;
}

void DeviceTable::Clear()
{
    m_records.clear();
    m_macs.clear();
}
