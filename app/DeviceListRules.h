// The rules of the device list that need no platform: the column texts as
// the window shows them and which device buttons are enabled. (Which answers
// are the same device is the device table's rule.)
#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <cstdint>
#include <string>

// The column texts are ASCII, written once in discovery/DeviceRecordText and
// Ipv4Address for both programs, and widened here for the window.

// "192.168.1.20" from an address in network byte order.
std::wstring AddressText(uint32_t ipAddress);
// "00-1A-2B-3C-4D-5E"
std::wstring MacAddressText(const DeviceInfo& info);
// Eight upper-case hexadecimal digits: "0000002A".
std::wstring SerialNumberText(const DeviceInfo& info);
// "2.16" (major.minor in hexadecimal) for version format 1, otherwise the
// version as a signed decimal number.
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
