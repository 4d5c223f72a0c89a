// The device that set and reboot act on, and each that get reads: found by a
// discovery that lasts its whole listening time (so that every device that
// answers is known before anything is sent), then bound to its MAC address
// for its exchanges (DeviceBinding); or, without a discovery, the address
// given, as the system routes it.
#pragma once

#include "engine/DeviceWork.h"
#include "engine/ValueText.h"
#include "engine/DeviceBinding.h"
#include "engine/DeviceSearch.h"
#include "engine/DeviceSettings.h"
#include "engine/Failure.h"
#include "engine/JsonExchange.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct TargetDevice {
    uint32_t ipAddress = 0;
    uint64_t macKey = 0;
    std::string mac;  // empty when the discovery was skipped
    uint32_t localAddress = 0;
    // The MAC addresses each address answered the discovery from.
    std::map<uint32_t, std::set<uint64_t>> heard;
    // The host's own addresses.
    std::set<uint32_t> localAddresses;
    // What the exchanges need from the host; none without a discovery.
    std::unique_ptr<DeviceBinding> binding;

    // The exchange that reaches it: along its binding's path, or as the
    // system routes the address when the discovery was skipped.
    JsonExchange Exchange(const DeviceWork& work) const;
};

// The one device a piece of work acts on: as given, and whether it is
// reached without a discovery (an address, as the system routes it).
struct DeviceChoice {
    DeviceTarget device;
    bool noDiscovery = false;
};

// Finds and binds the one device chosen; a Failure says why not, before
// anything is sent to it. Only a device whose settings can be configured is
// taken.
std::optional<Failure> FindTargetDevice(const DeviceWork& work, const DeviceChoice& choice, TargetDevice& target);

// The discovery of the work that acts on devices it finds: it lasts the
// whole listening time.
std::optional<Failure> SearchForDevices(const DeviceWork& work, DeviceSearch& search);

// The first device the discovery listed that `device` names, when it can be
// configured and reached by its MAC address; else why not: none answered, or
// it is too old (status 6), or `device` is an address that several MAC
// addresses answered from (status 8).
std::optional<Failure> ChooseDevice(const DeviceTarget& device, const DeviceSearch& search, unsigned waitMs,
                                    const DeviceInfo*& chosen);

// Why `address` cannot be given to the target device: it is the host's own,
// another device answered the discovery from it, or (where the host may
// probe) another host answers for it on the device's link; nothing when it
// is free or the device's own.
std::optional<Failure> AddressInUse(const TargetDevice& target, uint32_t address);
