// The host's IPv4 addresses as Linux lists them, with their interfaces.
#pragma once

#include "discovery/DeviceReach.h"

#include <optional>
#include <string>
#include <vector>

struct InterfaceAddress {
    LocalNetwork network;  // with the interface's index
    std::string interfaceName;
};

// The usable IPv4 addresses (IsDiscoveryAddress) of the interfaces that are
// up, in the system's order, with their netmasks (a /32 when the system gives
// none).
std::vector<InterfaceAddress> InterfaceAddresses();

// The entry of one local address; nothing when it is gone.
std::optional<InterfaceAddress> InterfaceOf(uint32_t localAddress);
