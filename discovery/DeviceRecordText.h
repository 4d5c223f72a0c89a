// The device record's values as both programs write and read them: the MAC
// address in both directions, the serial number, the version and whether the
// version's settings can be configured. Beside Ipv4Address, which does the
// same for addresses; no platform header.
#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A MAC address as its six bytes, first on the wire first.
using MacAddress = std::array<uint8_t, 6>;
// The same address as one 48-bit number, first byte most significant (the
// device table's MacKey form), and back.
uint64_t MacKeyOf(const MacAddress& mac);
MacAddress MacAddressOf(uint64_t macKey);

// The lowest version whose network settings can be edited; compared unsigned.
constexpr uint32_t FirstConfigurableVersion = 0x20016;

inline bool IsConfigurable(uint32_t version) { return version >= FirstConfigurableVersion; }

// "00-1A-2B-3C-4D-5E"
std::string MacAddressAscii(const DeviceInfo& info);
// The same text of a MAC address in MacKey form.
std::string MacKeyAscii(uint64_t mac);
// A MAC address with six pairs of hexadecimal digits, all separated by '-'
// or all by ':', any case, in MacKey form; nothing for any other text.
std::optional<uint64_t> ParseMacAddress(const std::string& text);

// Items as a list in a sentence: "A", "A and B", "A, B and C".
std::string SentenceList(const std::vector<std::string>& items);
// MAC addresses in MacKey form as such a list.
std::string MacListAscii(const std::vector<uint64_t>& macs);
// "The device 10.1.2.3 (00-1A-2B-3C-4D-01)": how messages of both programs
// name a device when its address alone may not tell it apart.
std::string DeviceWithMacText(uint32_t ipAddress, uint64_t mac);

// Eight upper-case hexadecimal digits: "0000002A".
std::string SerialNumberAscii(const DeviceInfo& info);
// "2.16" (major.minor in hexadecimal) for version format 1, otherwise the
// version as a signed decimal number.
std::string VersionAscii(const DeviceInfo& info);
