// The settings of one device, or of several read side by side, each
// reached by its MAC address along its one path, checked as a write is.
#pragma once

#include "engine/DeviceWork.h"
#include "engine/Failure.h"
#include "engine/SettingsOutput.h"
#include "engine/ValueText.h"

#include <optional>
#include <vector>

// Which devices to read: each one asked for, in order, or (`all`) every
// configurable device that answers the discovery, in answer order; without
// a discovery, each address as given, as the system routes it.
struct ReadRequest {
    std::vector<DeviceTarget> devices;
    bool all = false;
    bool noDiscovery = false;
};

// `read` holds each device read, in the order asked; `failures` why each
// other one was not read, in that order. A Failure ends it before any device
// is read: the discovery could not start, or `all` found no device. Up to
// work.parallel devices at once, devices at one address one after another.
std::optional<Failure> ReadSettings(const DeviceWork& work, const ReadRequest& request,
                                    std::vector<DeviceSettingsRead>& read, std::vector<Failure>& failures);
