// What sondar-cli prints about devices' settings: `get` for one device or
// many (a table, JSON, CSV, or a plan that `apply` reads), and what `set`
// changed. The mode is "dhcp" or "static"; the three addresses are the
// device's texts as read (or as written), which need not be addresses nor
// UTF-8: JSON and CSV hold them as valid UTF-8, JSON whole, the table with
// control and bidirectional characters escaped, CSV as spreadsheet fields
// (escaped the same way, and never a formula). Addresses in network byte
// order.
#pragma once

#include "engine/OutputFormat.h"
#include "config/NetworkSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// A device's settings as `get` read them.
struct DeviceSettingsRead {
    uint32_t ipAddress;  // where it was reached
    std::string mac;     // its MAC address text; empty when the discovery was skipped
    NetworkConfig config;
};

// The output of `get` with one DEVICE: four "name  value" lines, or one JSON
// object {"ip", "mac", "mode", "address", "netmask", "gateway"} (`mac` null
// when empty); the other formats as FormatSettingsList gives them.
std::string FormatSettings(const DeviceSettingsRead& device, OutputFormat format);

// The output of `get` with several DEVICEs or --all, one device after
// another in the given order: a table (IP address, MAC address, mode,
// address, netmask, gateway; an unknown MAC address as "-"); a JSON array of
// the objects of FormatSettings; CSV with the heading
// ip,mac,mode,address,netmask,gateway; or a plan (SettingsPlan's text).
std::string FormatSettingsList(const std::vector<DeviceSettingsRead>& devices, OutputFormat format);

// The devices' settings as a plan that puts them back as they are (`get
// --format plan`, serve's /api/plan): PlanHeading, then a PlanRowText per
// device in the given order (every device's MAC address must be known). A
// device whose settings cannot be a row (PlanRowRefusal) is left out, and
// `leftOut` says why, one sentence each: "The device 10.1.2.3
// (00-1A-2B-3C-4D-5E) is left out of the plan: its gateway '=1+2' is not an
// IPv4 address in dotted form."
struct SettingsPlan {
    std::string text;
    std::vector<std::string> leftOut;
};
SettingsPlan PlanOfSettings(const std::vector<DeviceSettingsRead>& devices);

// {"mode":"static","address":"10.1.2.3","netmask":"255.255.255.0",
// "gateway":"10.1.2.1"} (no line end): a device's settings before or after a
// write, in the JSON of `set` and of `apply`'s report.
std::string SettingsJsonObject(const NetworkConfig& config);

// What `set` prints below its first line: one line per value that differs
// between `before` (as read) and `after` (as written), in the order mode,
// address, netmask, gateway, the names aligned as in get's table:
// "address  10.77.1.2 -> 10.77.1.50"; "no value changed" when none does.
std::string SettingsChangeLines(const NetworkConfig& before, const NetworkConfig& after);

// What `set --format json` prints: {"ip", "mac" (null when empty), "before",
// "after" (each a SettingsJsonObject), "rebooted"} and a line end.
std::string SettingsWrittenJson(uint32_t ipAddress, const std::string& mac, const NetworkConfig& before,
                                const NetworkConfig& after, bool rebooted);
