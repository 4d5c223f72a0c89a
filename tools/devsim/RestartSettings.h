// What a device's restart does to its settings. Pure logic; the simulator
// applies it (and moves the device when the address changes).
#pragma once

#include <optional>

#include "DeviceProfile.h"

namespace devsim {

// The settings a restart brings into force: the pending ones, with the
// netmask and the gateway the behaviour names in place of those sent.
// nullopt when the settings in force stay: nothing is pending, or the
// behaviour discards what is (restart-keep).
std::optional<NetworkSettings> SettingsComingIntoForce(const std::optional<NetworkSettings>& pending,
                                                       const RestartBehaviour& behaviour);

}  // namespace devsim
