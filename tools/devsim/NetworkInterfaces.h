// The few questions devsim asks about the interfaces of its namespace, and
// moving a device's address on them when it takes a new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devsim {

// Name of the interface that holds this IPv4 address (host order).
std::optional<std::string> InterfaceOfAddress(uint32_t ip);

// Runs "ip addr add A/prefix dev IF" and waits for it; no shell involved.
bool AddInterfaceAddress(uint32_t ip, int prefixLength, const std::string& interfaceName, std::string& error);

// Removes the address from the interface that holds it ("ip addr del"),
// keeping the other addresses of its subnet (promote_secondaries).
bool RemoveInterfaceAddress(uint32_t ip, std::string& error);

}  // namespace devsim
