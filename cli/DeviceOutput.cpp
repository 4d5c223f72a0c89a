/*
 * Builds the text shown for devices and their settings as a table, CSV or JSON; it returns strings
 * and prints nothing. CSV and JSON take their values from the one list DeviceFields makes, while
 * the table lays out its own cells. A full listing in table or CSV form is put together from the
 * same heading and line functions that a watch uses, so the two look alike. JSON differs: a watch
 * gives one object a line, a full listing one array.
 */
#include "cli/DeviceOutput.h"

#include "discovery/DeviceRecordText.h"
#include "config/SettingsSequence.h"
#include "cli/CodePages.h"
#include "discovery/Ipv4Address.h"

#include <array>
#include <cstdio>

namespace {

// The table's columns: heading and the least width; every column but the
// last (the description, the only one that is not ASCII) is padded to its
// width and followed by two spaces.
struct TableColumn {
    const char* heading;
    std::size_t width;
};
const TableColumn TableColumns[] = {
    {"IP address", 15}, {"MAC address", 17}, {"Serial Number", 13}, {"Version", 7},
    {"Local address", 15}, {"Reach", 7}, {"Description", 0},
};
// Follows TableColumns by itself, but the cells in TableLine do not: a new column without a cell
// there still compiles and prints as empty.
constexpr std::size_t ColumnCount = sizeof TableColumns / sizeof TableColumns[0];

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
    // The order has to be that of FieldNames, as names and values are paired by index alone.
    // Numbers and booleans are already valid JSON text, which is why they can go out without
    // quotes.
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

std::string TableRow(const std::string (&cells)[ColumnCount])
{
    std::string line;
    for (std::size_t i = 0; i + 1 < ColumnCount; ++i) {
        line += cells[i];
        // The width is a minimum: a longer cell is not cut but pushes the rest of its row to the
        // right. The comparison comes first because the sizes are unsigned and the difference
        // would wrap around. A cell of 11 bytes in the column of width 15 gets 4 spaces, then the
        // 2 of the gap.
        line.append(TableColumns[i].width > cells[i].size() ? TableColumns[i].width - cells[i].size() : 0, ' ');
        line += "  ";
    }
    line += cells[ColumnCount - 1];
    // Without a description the row would end in the padding of the column before it. Should the
    // row hold nothing but spaces, npos + 1 is 0 and all of it is erased.
    if (cells[ColumnCount - 1].empty())
        line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

std::string TableHeading()
{
    std::string cells[ColumnCount];
    for (std::size_t i = 0; i < ColumnCount; ++i)
        cells[i] = TableColumns[i].heading;
    return TableRow(cells);
}

// A shared address names the other MAC addresses on a line of its own,
// below the device's MAC address, where a reader of the row sees them.
std::string TableLine(const DeviceInfo& device, const ReachVerdict& reach, unsigned codePage)
{
    const std::string cells[ColumnCount] = {
        DottedText(device.ipAddress), MacAddressAscii(device), SerialNumberAscii(device), VersionAscii(device),
        DottedText(device.localAddress), ReachName(reach.reach), EscapeControls(DescriptionUtf8(device, codePage)),
    };
    std::string lines = TableRow(cells);
    if (reach.sharingMacs.empty())
        return lines;
    // 15 + 2 = 17 spaces, which puts the text exactly below the MAC address column.
    lines.append(TableColumns[0].width + 2, ' ');
    lines += "same address as";
    for (std::size_t i = 0; i < reach.sharingMacs.size(); ++i)
        lines += (i == 0 ? " " : ", ") + MacKeyAscii(reach.sharingMacs[i]);
    return lines + "\n";
}

// RFC 4180 ends every record with CR LF.
std::string CsvRecord(const std::string (&fields)[FieldCount])
{
    std::string record;
    // The comma is left out while the record is still empty; this works because the first field,
    // ip or its heading, is never empty.
    for (const std::string& field : fields)
        record += (record.empty() ? "" : ",") + CsvField(field);
    return record + "\r\n";
}

std::string CsvHeading()
{
    std::string fields[FieldCount];
    for (std::size_t i = 0; i < FieldCount; ++i)
        fields[i] = FieldNames[i];
    return CsvRecord(fields);
}

std::string CsvLine(const DeviceInfo& device, Reach reach, unsigned codePage)
{
    const std::array<Field, FieldCount> fields = DeviceFields(device, reach, codePage);
    std::string texts[FieldCount];
    for (std::size_t i = 0; i < FieldCount; ++i)
        texts[i] = fields[i].text;
    return CsvRecord(texts);
}

}  // namespace

// Returns the text with its quotes. Bytes from 0x80 up pass unchanged, so the caller has to hand
// in valid UTF-8 for the result to be valid JSON.
std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative; compared without this cast they
        // would count as below 0x20 and be escaped.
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
    // Quotes are added only where a comma, a quote or a line break needs them. Inside them a quote
    // is doubled, so a"b becomes "a""b", and line breaks stay as they are.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Gives the object without a newline, since a watch ends the line after it and the array may need
// a comma first.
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
    case OutputFormat::Table: return TableHeading();
    case OutputFormat::Csv: return CsvHeading();
    // A stream of JSON lines has no heading, so the result is empty.
    case OutputFormat::Json: break;
    }
    return {};
}

std::string WatchLine(const DeviceInfo& device, const ReachVerdict& reach, OutputFormat format, unsigned codePage)
{
    switch (format) {
    case OutputFormat::Table: return TableLine(device, reach, codePage);
    case OutputFormat::Csv: return CsvLine(device, reach.reach, codePage);
    case OutputFormat::Json: break;
    }
    return DeviceJson(device, reach.reach, codePage) + "\n";
}

std::string FormatDevices(const DeviceTable& devices, const DeviceReach& reach, OutputFormat format,
                          unsigned codePage)
{
    // Reach is looked up here for each device against everything heard so far, so its verdict can
    // differ from the one a watch printed earlier.
    if (format != OutputFormat::Json) {
        std::string out = WatchHeading(format);
        for (std::size_t i = 0; i < devices.Size(); ++i)
            out += WatchLine(devices[i], reach.Of(devices[i]), format, codePage);
        return out;
    }
    if (devices.Empty())
        return "[]\n";
    std::string out = "[\n";
    // Each object but the last is followed by a comma, as JSON allows none before the closing
    // bracket.
    for (std::size_t i = 0; i < devices.Size(); ++i)
        out += "  " + DeviceJson(devices[i], reach.Of(devices[i]).reach, codePage) +
               (i + 1 < devices.Size() ? ",\n" : "\n");
    return out + "]\n";
}

namespace {

// The members of the settings object, without its braces.
std::string SettingsMembersJson(const NetworkConfig& config)
{
    // The addresses are the device's bytes as read; they need not be UTF-8.
    const char* const names[] = {"address", "netmask", "gateway"};
    const char* const values[] = {config.inet_address, config.inet_netmask, config.inet_gateway};
    std::string json = "\"mode\":" + JsonString(ModeName(config.inet_ipmode));
    for (std::size_t i = 0; i < 3; ++i)
        json += ",\"" + std::string(names[i]) + "\":" + JsonString(DecodeToUtf8(values[i], Utf8CodePage));
    return json;
}

}  // namespace

std::string SettingsObjectJson(const NetworkConfig& config) { return "{" + SettingsMembersJson(config) + "}"; }

std::string FormatSettings(uint32_t ipAddress, const std::string& mac, const NetworkConfig& config,
                           OutputFormat format)
{
    const char* const names[] = {"address", "netmask", "gateway"};
    const char* const values[] = {config.inet_address, config.inet_netmask, config.inet_gateway};
    const std::string mode = ModeName(config.inet_ipmode);
    // An empty MAC address means it is not known, as with --no-discovery, and becomes null rather
    // than an empty string. The table shows neither the IP nor the MAC address.
    if (format == OutputFormat::Json)
        return "{\"ip\":" + JsonString(DottedText(ipAddress)) +
               ",\"mac\":" + (mac.empty() ? std::string("null") : JsonString(mac)) + "," +
               SettingsMembersJson(config) + "}\n";
    // Five spaces after the 4 letters of mode make 9, the same as the 7 letters of each other name
    // and its 2 spaces, so the values line up.
    std::string table = "mode     " + mode + "\n";
    // These values are the device's own bytes and may hold control characters that would upset a
    // terminal, hence the escaping.
    for (std::size_t i = 0; i < 3; ++i)
        table += std::string(names[i]) + "  " + EscapeControls(values[i]) + "\n";
    return table;
}
