/*
 * Works on a copy of the pending settings, so the caller's own stay untouched.
 */
#include "RestartSettings.h"

namespace devsim {

std::optional<NetworkSettings> SettingsComingIntoForce(const std::optional<NetworkSettings>& pending,
                                                       const RestartBehaviour& behaviour)
{
    if (!pending || behaviour.keepSettings) return std::nullopt;
    NetworkSettings settings = *pending;
    // An empty override means none was given, so the value sent stays.
    if (!behaviour.netmask.empty()) settings.netmask = behaviour.netmask;
    if (!behaviour.gateway.empty()) settings.gateway = behaviour.gateway;
    return settings;
}

}  // namespace devsim
