// Settings as a device might send them: any texts, not only addresses.
#pragma once

#include "config/NetworkSettings.h"

#include <cstdio>

inline NetworkConfig ConfigTexts(int mode, const char* address, const char* netmask, const char* gateway)
{
    NetworkConfig config;
    config.inet_ipmode = mode;
    std::snprintf(config.inet_address, sizeof config.inet_address, "%s", address);
    std::snprintf(config.inet_netmask, sizeof config.inet_netmask, "%s", netmask);
    std::snprintf(config.inet_gateway, sizeof config.inet_gateway, "%s", gateway);
    return config;
}
