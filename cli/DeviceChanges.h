// What `set` and `reboot` do to their one device, as values for whichever
// front end tells the user: the command line prints them, serve answers
// them as JSON.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "cli/JsonExchange.h"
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
// it was written (an interruption after the write still lets the reboot go
// out: Interrupted() tells), else why not.
std::optional<Failure> ChangeDeviceSettings(const CommandLine& line, const JsonExchange& exchange,
                                            SettingsChanged& changed);

// Finds line.devices' one device and reboots it; nothing when it answered.
std::optional<Failure> RebootDevice(const CommandLine& line, const JsonExchange& exchange, uint32_t& ipAddress);
