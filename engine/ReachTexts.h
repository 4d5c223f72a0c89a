// What sondar-cli tells a user when a device cannot be reached safely by its
// MAC address (exit status 8): what is wrong, what to do, and that nothing
// (more) was sent. Addresses in network byte order, MAC addresses in MacKey
// form; no platform header.
#pragma once

#include "engine/Failure.h"
#include "discovery/DeviceReach.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Other devices answered from the device's address, and the host may not
// fix its neighbour entry. `why`: the system's reason.
std::string SharedRefusalText(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& sharingMacs,
                              const std::string& why);

// The device is outside the subnet of the local address that heard it, and
// no address can be borrowed for it. `why`: the reason; `command`: the
// platform's command that gives the interface an address in that subnet.
std::string ForeignRefusalText(uint32_t ipAddress, uint64_t mac, const LocalNetwork& heardBy, const std::string& why,
                               const std::string& command);

// "ip addr add 192.168.1.99/24 dev eth0" and its Windows counterpart, for an
// address next to the device's own in what is most likely its subnet.
std::string LinuxAddAddressCommand(const std::string& interfaceName, uint32_t address);
std::string WindowsAddAddressCommand(unsigned interfaceIndex, uint32_t address);

// A DEVICE given as an address that several MAC addresses answered from.
std::string AmbiguousAddressText(uint32_t ipAddress, const std::vector<uint64_t>& macs);

// Before each request to the device: nothing when the host's neighbour entry
// for its address holds its MAC address (`found`; nothing: no valid entry),
// else status 8 naming both.
std::optional<Failure> NeighbourMismatch(uint32_t ipAddress, uint64_t mac, const std::optional<uint64_t>& found);
