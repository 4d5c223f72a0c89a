// What `set` and `reboot` do to their one device, as values for whichever
// front end tells the user: the command line prints them, serve answers
// them as JSON.
#pragma once

#include "engine/DeviceWork.h"
#include "engine/Failure.h"
#include "engine/SettingsValues.h"
#include "engine/TargetDevice.h"
#include "config/NetworkSettings.h"

#include <cstdint>
#include <optional>
#include <string>

struct SettingsChanged {
    uint32_t ipAddress = 0;  // where the device was reached
    std::string mac;         // empty without a discovery
    NetworkConfig before;
    NetworkConfig after;
    bool rebooted = false;
};

// A change of one device's settings: which device, what, and whether it is
// rebooted after.
struct SettingsRequest {
    DeviceChoice choice;
    SettingsChange change;
    bool reboot = true;
};

// Finds the device, checks the change against its present settings and
// writes it, with the reboot when asked. Nothing when it was written and
// (when asked) rebooted, else why not: after a stop, the sentence says
// whether the settings had gone out.
std::optional<Failure> ChangeDeviceSettings(const DeviceWork& work, const SettingsRequest& request,
                                            SettingsChanged& changed);

// Finds the device and reboots it; nothing when it answered.
std::optional<Failure> RebootDevice(const DeviceWork& work, const DeviceChoice& choice, uint32_t& ipAddress);
