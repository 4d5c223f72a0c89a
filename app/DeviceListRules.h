// The rules of the device list that need no platform: when two records are
// the same device, the column texts, and which device buttons are enabled.
#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <cstdint>
#include <string>

// The lowest version whose network settings can be edited; compared unsigned.
constexpr uint32_t FirstConfigurableVersion = 0x20016;

inline bool IsConfigurable(uint32_t version) { return version >= FirstConfigurableVersion; }

// The column texts are ASCII: each is written once as narrow text (the
// ...Ascii form, for the command line) and widened for the window.

// "192.168.1.20" from an address in network byte order.
std::wstring AddressText(uint32_t ipAddress);
// "00-1A-2B-3C-4D-5E"
std::string MacAddressAscii(const DeviceInfo& info);
// The same text of a MAC address in MacKey form.
std::string MacKeyAscii(uint64_t mac);
std::wstring MacAddressText(const DeviceInfo& info);
// Eight upper-case hexadecimal digits: "0000002A".
std::string SerialNumberAscii(const DeviceInfo& info);
std::wstring SerialNumberText(const DeviceInfo& info);
// "2.16" (major.minor in hexadecimal) for version format 1, otherwise the
// version as a signed decimal number.
std::string VersionAscii(const DeviceInfo& info);
std::wstring VersionText(const DeviceInfo& info);
// "http://192.168.1.20/" from an address in network byte order.
std::wstring DeviceUrl(uint32_t ipAddress);

struct DeviceButtons {
    bool openInBrowser;
    bool networkSettings;
};

// The buttons after a row's state has changed: "@" is enabled by any state
// change; "#" only when the row is now selected and its device is new enough.
DeviceButtons ButtonsAfterStateChange(bool rowSelected, uint32_t version);
