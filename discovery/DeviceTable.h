// The listed devices: one record per device, known by its MAC address, in
// the order they first answered. A later answer from a listed MAC address is
// dropped. No platform header: both front ends list through it.
#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class DeviceTable {
public:
    // True when a device with the MAC address of `info` is listed.
    bool IsListed(const DeviceInfo& info) const;

    // Lists a copy of `info` and returns it, or returns nullptr and lists
    // nothing when its MAC address is already listed. The record stays at the
    // same address until Clear().
    const DeviceInfo* Add(const DeviceInfo& info);

    // Lists a copy of `info` with its MAC address unknown (all zero) and
    // returns it: an answer that carried no MAC address, listed as a device
    // of its own. It is kept by no MAC address, so it drops no later answer.
    const DeviceInfo* AddWithoutMac(const DeviceInfo& info);

    // The device at `index`, listed by Add, turns out not to have that MAC
    // address: it becomes unknown (all zero), and a later answer with the
    // MAC address it had is listed.
    void ForgetMac(std::size_t index);

    std::size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    // The devices in arrival order.
    const DeviceInfo& operator[](std::size_t index) const { return *m_records[index]; }

    void Clear();

private:
    std::vector<std::unique_ptr<DeviceInfo>> m_records;
    // The listed MAC addresses as 48-bit numbers, so that a burst of answers
    // is not checked against every listed record one by one.
    std::unordered_set<uint64_t> m_macs;
};

// The MAC address as one 48-bit number, first byte most significant.
uint64_t MacKey(const uint8_t (&macAddress)[6]);
