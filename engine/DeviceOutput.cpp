#include "engine/DeviceOutput.h"

#include "discovery/DeviceRecordText.h"
#include "engine/CodePages.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <array>
#include <cstdio>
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
const char* const FieldNames[FieldCount] = {"ip", "mac", "serial", "version", "versionText", "description", "local",
                                            "configurable", "reach"};

struct Field {
    std::string text;  // UTF-8
    bool isString;     // in JSON a string; else a number or a boolean
};

std::array<Field, FieldCount> DeviceFields(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    return {{
        {DottedText(device.ipAddress), true},
        {MacAddressAscii(device), true},
        {std::to_string(device.serialNumber), false},
        {std::to_string(device.version), false},
        {VersionAscii(device), true},
        {DescriptionUtf8(device, codePage), true},
        {DottedText(device.localAddress), true},
        {IsConfigurable(device.version) ? "true" : "false", false},
        {ReachName(reach), true},
    }};
}

// A shared address names the other MAC addresses on a line of its own,
// below the device's MAC address, where a reader of the row sees them.
std::string TableLine(const DeviceInfo& device, const ReachVerdict& reach, unsigned codePage)
{
    std::string lines = TableLineText(
        TableColumns, {DottedText(device.ipAddress), MacAddressAscii(device), SerialNumberAscii(device),
                       VersionAscii(device), DottedText(device.localAddress), ReachName(reach.reach),
                       EscapeControls(DescriptionUtf8(device, codePage))});
    if (reach.sharingMacs.empty())
        return lines;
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
        texts.push_back(field.text);
    return CsvRecordText(texts);
}

}  // namespace

std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string TableLineText(const std::vector<TableColumn>& columns, const std::vector<std::string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        // A cell is as wide as its characters, not its UTF-8 bytes.
        const auto width = static_cast<std::size_t>(std::count_if(
            cells[i].begin(), cells[i].end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        line += cells[i];
        line.append(columns[i].width > width ? columns[i].width - width : 0, ' ');
        line += "  ";
    }
    line += cells.back();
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

// RFC 4180 ends every record with CR LF.
std::string CsvRecordText(const std::vector<std::string>& fields)
{
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i)
        record += (i == 0 ? "" : ",") + CsvField(fields[i]);
    return record + "\r\n";
}

std::string JsonArrayText(const std::vector<std::string>& objects)
{
    if (objects.empty())
        return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < objects.size(); ++i)
        out += "  " + objects[i] + (i + 1 < objects.size() ? ",\n" : "\n");
    return out + "]\n";
}

std::string DeviceJson(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    const std::array<Field, FieldCount> fields = DeviceFields(device, reach, codePage);
    std::string json;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        json += (i == 0 ? "{" : ",") + JsonString(FieldNames[i]) + ":";
        json += fields[i].isString ? JsonString(fields[i].text) : fields[i].text;
    }
    return json + "}";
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
    const std::string line = WatchLine(device, reach, format, codePage);
    switch (format) {
    case OutputFormat::Table: return EventCell(event) + line;
    case OutputFormat::Csv: return CsvField(event) + "," + line;
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
    return "{\"event\":" + JsonString(event) + "," + line.substr(1);
}

std::string WatchLine(const DeviceInfo& device, const ReachVerdict& reach, OutputFormat format, unsigned codePage)
{
    switch (format) {
    case OutputFormat::Table: return TableLine(device, reach, codePage);
    case OutputFormat::Csv: return CsvLine(device, reach.reach, codePage);
    case OutputFormat::Json:
    case OutputFormat::Plan: break;
    }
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
