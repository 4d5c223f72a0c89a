// The verification after apply's reboots: the discovery repeated every
// half second or so, long enough to see each rebooted device go away and
// come back, and its settings read back once it is back.
#pragma once

#include "cli/CommandLine.h"
#include "cli/DeviceSearch.h"
#include "cli/Verification.h"

#include <cstdint>
#include <functional>
#include <vector>

// A device that answered its reboot, and what its plan row asks.
struct RebootedDevice {
    uint64_t mac;  // MacKey form
    SettingsChange planned;
};

struct WatchedRestart {
    VerifiedRow row;
    std::optional<NetworkConfig> readBack;
};

// Watches `devices` for up to line.verifyWaitMs (less when every one is
// settled); `onSettled(i, outcome)` runs as device i's outcome is known. An
// interruption ends the watch: the devices not settled then get no outcome.
void WatchRestarts(const CommandLine& line, DeviceSearch& search, const std::vector<RebootedDevice>& devices,
                   const std::function<void(std::size_t, const WatchedRestart&)>& onSettled);
