/*
 * Turns discovered devices into table lines, CSV rows and JSON objects. DeviceFields is the one
 * source of the JSON members and the CSV columns, so the two agree in names and order, while
 * TableLine picks its own cells. FormatDevices builds table and CSV output from the same heading
 * and line functions that watching uses; for JSON it gathers the objects into one array. The event
 * forms put one more column or member in front.
 */
#include "engine/DeviceOutput.h"

#include "discovery/DeviceRecordText.h"
#include "engine/CodePages.h"
#include "engine/CsvWriter.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The table's columns; the last, the description, is the only one that is
// not ASCII.
const std::vector<TableColumn> TableColumns = {
    {"IP address", 15}, {"MAC address", 17}, {"Serial Number", 13}, {"Version", 7},
    {"Local address", 15}, {"Reach", 7}, {"Description", 0},
};

// The fields of a device in JSON and CSV, in this order.
constexpr std::size_t FieldCount = 9;
// Matched by position with the values in DeviceFields: a name added or moved here needs the same
// change there. The CSV heading row is made of these names too.
const char* const FieldNames[FieldCount] = {"ip", "mac", "serial", "version", "versionText", "description", "local",
                                            "configurable", "reach"};

// A value with what the formats must know of it: JSON whether to quote it, CSV whether it has to
// go through SpreadsheetFieldUtf8.
struct Field {
    std::string text;  // UTF-8
    bool isString;     // in JSON a string; else a number or a boolean
    bool fromDevice;   // the device's own text, not one of ours
};

// In the order of FieldNames. Numbers and booleans are spelled here as JSON wants them, so they
// can go out without quotes.
std::array<Field, FieldCount> DeviceFields(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    return {{
        {DottedText(device.ipAddress), true, false},
        {MacAddressAscii(device), true, false},
        {std::to_string(device.serialNumber), false, false},
        {std::to_string(device.version), false, false},
        {VersionAscii(device), true, false},
        {DescriptionUtf8(device, codePage), true, true},
        {DottedText(device.localAddress), true, false},
        {IsConfigurable(device.version) ? "true" : "false", false, false},
        {ReachName(reach), true, false},
    }};
}

// A shared address names the other MAC addresses on a line of its own,
// below the device's MAC address, where a reader of the row sees them.
std::string TableLine(const DeviceInfo& device, const ReachVerdict& reach, unsigned codePage)
{
    // The cells follow the order of TableColumns. The description is escaped after decoding,
    // because the code page decides which characters its bytes become.
    std::string lines = TableLineText(
        TableColumns, {DottedText(device.ipAddress), MacAddressAscii(device), SerialNumberAscii(device),
                       VersionAscii(device), DottedText(device.localAddress), ReachName(reach.reach),
                       EscapeControls(DescriptionUtf8(device, codePage))});
    if (reach.sharingMacs.empty())
        return lines;
    // 15 for the address column and 2 for the gap after it: the text starts below the first
    // character of the MAC address.
    lines.append(TableColumns[0].width + 2, ' ');
    lines += "same address as";
    for (std::size_t i = 0; i < reach.sharingMacs.size(); ++i)
        lines += (i == 0 ? " " : ", ") + MacKeyAscii(reach.sharingMacs[i]);
    return lines + "\n";
}

std::string CsvHeading() { return CsvRecordText({std::begin(FieldNames), std::end(FieldNames)}); }

std::string CsvLine(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    std::vector<std::string> texts;
    for (const Field& field : DeviceFields(device, reach, codePage))
        texts.push_back(field.fromDevice ? SpreadsheetFieldUtf8(field.text) : field.text);
    return CsvRecordText(texts);
}

}  // namespace

// Needs one cell for each column, and at least one, since the last cell is handled apart from the
// others.
std::string TableLineText(const std::vector<TableColumn>& columns, const std::vector<std::string>& cells)
{
    std::string line;
    // The count below skips bytes of the form 10xxxxxx, which continue a character: "é" is the two
    // bytes C3 A9 and counts as 1.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        // A cell is as wide as its characters, not its UTF-8 bytes.
        const auto width = static_cast<std::size_t>(std::count_if(
            cells[i].begin(), cells[i].end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        line += cells[i];
        // A cell wider than its column is not cut; it moves the rest of its line to the right. The
        // widths are compared first because their unsigned difference would wrap around.
        line.append(columns[i].width > width ? columns[i].width - width : 0, ' ');
        line += "  ";
    }
    line += cells.back();
    // Without a last cell, the padding of the cells before it would end the line. When all cells
    // are blank, find_last_not_of gives npos, npos + 1 is 0, and the whole line is erased.
    if (cells.back().empty())
        line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

std::string TableHeadingText(const std::vector<TableColumn>& columns)
{
    std::vector<std::string> cells;
    for (const TableColumn& column : columns)
        cells.push_back(column.heading);
    return TableLineText(columns, cells);
}

JsonObject DeviceJsonObject(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    const std::array<Field, FieldCount> fields = DeviceFields(device, reach, codePage);
    JsonObject json;
    for (std::size_t i = 0; i < FieldCount; ++i)
        json.Add(FieldNames[i], fields[i].isString ? JsonString(fields[i].text) : fields[i].text);
    return json;
}

std::string DeviceJson(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    return DeviceJsonObject(device, reach, codePage).Text();
}

std::string WatchHeading(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Table: return TableHeadingText(TableColumns);
    case OutputFormat::Csv: return CsvHeading();
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
    return {};
}

namespace {

// The event column's width: "appeared".
constexpr std::size_t EventWidth = 8;

// "gone" gets 4 spaces to fill the 8, then the 2 that part the columns; a longer event is not cut.
std::string EventCell(const std::string& event)
{
    return event + std::string(EventWidth > event.size() ? EventWidth - event.size() : 0, ' ') + "  ";
}

}  // namespace

std::string WatchEventHeading(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Table: return EventCell("Event") + WatchHeading(format);
    case OutputFormat::Csv: return "event," + WatchHeading(format);
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
    return {};
}

std::string WatchEventLine(const char* event, const DeviceInfo& device, const ReachVerdict& reach,
                           OutputFormat format, unsigned codePage)
{
    switch (format) {
    case OutputFormat::Table: return EventCell(event) + WatchLine(device, reach, format, codePage);
    // The line from WatchLine already has its line end, so the event only goes in front.
    case OutputFormat::Csv: return CsvField(event) + "," + WatchLine(device, reach, format, codePage);
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
    // An event cannot be put before a finished JSON object, so the object is built again with the
    // event as its first member.
    const JsonObject members = DeviceJsonObject(device, reach.reach, codePage);
    return JsonObject().AddString("event", event).AddMembers(members).Text() + "\n";
}

std::string WatchLine(const DeviceInfo& device, const ReachVerdict& reach, OutputFormat format, unsigned codePage)
{
    switch (format) {
    case OutputFormat::Table: return TableLine(device, reach, codePage);
    case OutputFormat::Csv: return CsvLine(device, reach.reach, codePage);
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
    // DeviceJson gives no line end, unlike the table and CSV lines above.
    return DeviceJson(device, reach.reach, codePage) + "\n";
}

std::string FormatDevices(const DeviceTable& devices, const DeviceReach& reach, OutputFormat format,
                          unsigned codePage)
{
    if (format != OutputFormat::Json) {
        std::string out = WatchHeading(format);
        for (std::size_t i = 0; i < devices.Size(); ++i)
            out += WatchLine(devices[i], reach.Of(devices[i]), format, codePage);
        return out;
    }
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < devices.Size(); ++i)
        objects.push_back(DeviceJson(devices[i], reach.Of(devices[i]).reach, codePage));
    return JsonArrayText(objects);
}
