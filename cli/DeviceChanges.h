// What `set` and `reboot` do to their one device, as values for whichever
// front end tells the user: the command line prints them, serve answers
// them as JSON.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "config/NetworkSettings.h"

#include <cstdint>
#include <optional>
#include <string>

struct SettingsChanged {
    uint32_t ipAddress = 0;  // where the device was reached
    std::string mac;         // empty with --no-discovery
    NetworkConfig before;
    NetworkConfig after;
    bool rebooted = false;
};

// Finds line.devices' one device, checks line.change against its present
// settings and writes it, with the reboot unless --no-reboot. Nothing when
// it was written and (when asked) rebooted, else why not: after an
// interruption, the sentence says whether the settings had gone out.
std::optional<Failure> ChangeDeviceSettings(const CommandLine& line, SettingsChanged& changed);

// Finds line.devices' one device and reboots it; nothing when it answered.
std::optional<Failure> RebootDevice(const CommandLine& line, uint32_t& ipAddress);
