// What sondar-cli prints about the devices the discovery lists: a table,
// JSON or CSV, one device at a time for --watch, each with its reach; and
// the table forms every output of the program shares. Column texts come
// from the device list rules the GUI uses; descriptions are decoded with the
// chosen code page. JSON and CSV are always valid UTF-8. JSON keeps a
// description whole; the table shows it with its control and bidirectional
// characters escaped, never raw, and CSV as a spreadsheet field
// (SpreadsheetField: escaped the same way, and never a formula). Every line
// ends in "\n", but CSV records, which end in "\r\n" as RFC 4180 has them.
#pragma once

#include "engine/JsonWriter.h"
#include "engine/OutputFormat.h"
#include "discovery/DeviceReach.h"
#include "discovery/DeviceTable.h"

#include <cstddef>
#include <string>
#include <vector>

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
// The same with the discovery repeated (find --watch --every): each line
// starts with its event, "appeared" or "gone" (an "event" column first in
// the table and CSV, the first member in JSON).
std::string WatchEventHeading(OutputFormat format);
std::string WatchEventLine(const char* event, const DeviceInfo& device, const ReachVerdict& reach,
                           OutputFormat format, unsigned codePage);

// One device as a JSON object with exactly the members ip, mac, serial,
// version, versionText, description, local, configurable, reach; as text
// (no newline).
JsonObject DeviceJsonObject(const DeviceInfo& device, Reach reach, unsigned codePage);
std::string DeviceJson(const DeviceInfo& device, Reach reach, unsigned codePage);

// A table's column: its heading and its least width.
struct TableColumn {
    const char* heading;
    std::size_t width;
};
// A line of a table, one UTF-8 cell per column: every cell but the last
// padded to its column's width in characters and followed by two spaces;
// when the last cell is empty, no space ends the line.
std::string TableLineText(const std::vector<TableColumn>& columns, const std::vector<std::string>& cells);
// The line of the columns' headings.
std::string TableHeadingText(const std::vector<TableColumn>& columns);
