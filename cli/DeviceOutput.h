// What sondar-cli prints: the listed devices as a table, JSON or CSV, one
// device at a time for --watch, each with its reach, and a device's
// settings. Column texts come from the device list rules the GUI uses;
// descriptions are decoded with the chosen code page. JSON and CSV are
// always valid UTF-8; the table shows a device's control characters
// escaped, never raw. Every line ends in "\n", but CSV records, which end in
// "\r\n" as RFC 4180 has them.
#pragma once

#include "cli/OutputFormat.h"
#include "config/NetworkSettings.h"
#include "discovery/DeviceReach.h"
#include "discovery/DeviceTable.h"

#include <cstdint>
#include <string>

// The whole output of `find` (without --watch): the table's heading and one
// line per device; one JSON array (an empty table gives "[]"); or the CSV
// heading row and one row per device. In arrival order, each device with its
// reach in `reach`.
std::string FormatDevices(const DeviceTable& devices, const DeviceReach& reach, OutputFormat format,
                          unsigned codePage);

// For --watch: what is printed once before any device (the table heading or
// the CSV heading row; nothing for JSON), and then one line per new device
// (a table line, a CSV row, or one JSON object on a line of its own). In
// the table a device whose address other MAC addresses answered from gets
// a second line that names them, below its MAC address.
std::string WatchHeading(OutputFormat format);
std::string WatchLine(const DeviceInfo& device, const ReachVerdict& reach, OutputFormat format, unsigned codePage);

// One device as a JSON object with exactly the members ip, mac, serial,
// version, versionText, description, local, configurable, reach (no newline).
std::string DeviceJson(const DeviceInfo& device, Reach reach, unsigned codePage);

// The output of `get`: the mode ("dhcp" or "static") and the three
// addresses as read; as a table of four "name  value" lines, or as one JSON
// object {"ip", "mac", "mode", "address", "netmask", "gateway"}. `mac` is
// the device's MAC address text, or empty when it is not known (the
// discovery was skipped): then the JSON member is null.
std::string FormatSettings(uint32_t ipAddress, const std::string& mac, const NetworkConfig& config,
                           OutputFormat format);

// {"mode":"static","address":"10.1.2.3","netmask":...,"gateway":...}: the
// settings as read from a device (its bytes taken as UTF-8 where they are).
std::string SettingsObjectJson(const NetworkConfig& config);

// A JSON string literal with its quotes; `utf8` must be valid UTF-8.
std::string JsonString(const std::string& utf8);
// An RFC 4180 field: quoted (with doubled quotes) when it holds a comma, a
// quote, CR or LF.
std::string CsvField(const std::string& text);
