/*
 * Keeps the device records in arrival order beside a set of their MAC keys, which decides whether
 * an answer is new. The two must change together, except that records of unknown MAC address have
 * no key in the set.
 */
#include "discovery/DeviceTable.h"

#include <algorithm>
#include <iterator>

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
    // Each record has its own allocation, so pointers handed out survive growth of the vector.
    m_records.push_back(std::make_unique<DeviceInfo>(info));
    return m_records.back().get();
}

const DeviceInfo* DeviceTable::AddWithoutMac(const DeviceInfo& info)
{
    m_records.push_back(std::make_unique<DeviceInfo>(info));
    std::fill(std::begin(m_records.back()->macAddress), std::end(m_records.back()->macAddress), uint8_t{0});
    return m_records.back().get();
}

void DeviceTable::ForgetMac(std::size_t index)
{
    DeviceInfo& record = *m_records[index];
    // The key must go before the bytes are zeroed, as it is computed from them.
    m_macs.erase(MacKey(record.macAddress));
    std::fill(std::begin(record.macAddress), std::end(record.macAddress), uint8_t{0});
}

void DeviceTable::Clear()
{
    m_records.clear();
    m_macs.clear();
}
