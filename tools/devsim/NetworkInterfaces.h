// The few questions devsim asks about the interfaces of its namespace, and
// adding an address to one of them when a device takes a new address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devsim {

// Name of the interface that holds this IPv4 address (host order).
std::optional<std::string> InterfaceOfAddress(uint32_t ip);

// Runs "ip addr add A/prefix dev IF" and waits for it; no shell involved.
bool AddInterfaceAddress(uint32_t ip, int prefixLength, const std::string& interfaceName, std::string& error);

}  // namespace devsim
