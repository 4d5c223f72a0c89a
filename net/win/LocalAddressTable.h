// The host's IPv4 addresses as Windows' IP Helper lists them: what both
// Windows front ends open their discovery ports on.
#pragma once

#include "discovery/DeviceReach.h"

#include <cstdint>
#include <vector>

// The addresses in table order, each with its netmask and interface index,
// network byte order, but those that get no discovery port
// (IsDiscoveryAddress); empty when the table cannot be read.
std::vector<LocalNetwork> DiscoveryNetworks();
