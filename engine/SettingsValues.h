// The checks of network settings given by a user before anything is written
// to a device, and the filling of what was not given from the device's
// current settings. Addresses are 32-bit values in network byte order.
#pragma once

#include "config/NetworkSettings.h"
#include "discovery/Ipv4Subnet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


// Empty when a device can be given these static settings; otherwise one
// plain sentence saying what is wrong: a netmask that is not contiguous, an
// address that is the network or the broadcast address of its subnet, a
// gateway that is neither 0.0.0.0 nor a host of the subnet (inside it, and
// not its network or broadcast address), or the address itself.
std::string CheckStaticSettings(uint32_t address, uint32_t netmask, uint32_t gateway);

// The settings a user asked for; each value unset when it was not given.
struct SettingsChange {
    bool dhcp = false;  // true: mode 1 (automatic), else mode 0 with the values
    std::optional<uint32_t> address;
    std::optional<uint32_t> netmask;
    std::optional<uint32_t> gateway;
};

// Which of a device's addresses as read are not IPv4 addresses in dotted
// form, with what was read: "gateway '=1+2' is not an IPv4 address in
// dotted form", "address (no text) and netmask 'x' are not IPv4 addresses
// in dotted form"; empty when all three are.
std::string UndottedAddresses(const NetworkConfig& config);

struct FilledSettings {
    NetworkConfig config;  // mode and three dotted texts, ready for "config.set"
    std::string error;     // empty when `config` may be written; else a sentence
};

// The settings to write: the change, and for what it leaves unset the
// device's current settings. Automatic mode writes the current addresses
// back as they are, and is refused (with a sentence naming each) when one is
// not dotted IPv4 text: nothing made up is written to a device. Static
// settings are checked with CheckStaticSettings after filling, an
// unreadable current address read as 0.0.0.0.
FilledSettings FillSettings(const SettingsChange& change, const NetworkConfig& current);

// How a device's settings (as read) differ from what a plan row asks:
// nothing when they match (a dhcp row asks only for the mode), else one
// phrase per value, e.g. "gateway 10.1.2.9 instead of 10.1.2.1" (a value
// that is no address: "unreadable").
std::vector<std::string> SettingsDifferences(const SettingsChange& planned, const NetworkConfig& actual);
