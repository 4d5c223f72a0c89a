/*
 * Writes device settings as a table, CSV, JSON or a plan. Settings() turns a configuration into an
 * ordered list of names and texts, and the tables, CSV, JSON and change lines all loop over it, so
 * they agree on names and order. Device text is treated by its destination: control characters are
 * escaped for a terminal, bytes are decoded to UTF-8 for JSON, and CSV fields also pass
 * SpreadsheetFieldUtf8. Plans take another path, through PlanRowText, which can refuse a device.
 */
#include "engine/SettingsOutput.h"

#include "engine/CodePages.h"
#include "engine/CsvWriter.h"
#include "engine/DeviceOutput.h"
#include "engine/JsonWriter.h"
#include "engine/PlanText.h"
#include "config/SettingsSequence.h"
#include "discovery/Ipv4Address.h"

#include <array>

namespace {

// One of a device's four settings: its name, and its text (the mode's
// name, or an address's bytes as read or written: the device's own text).
struct Setting {
    const char* name;
    std::string text;
    // False for the mode, whose text is this program's own name for it; ListCsv then writes it
    // without the spreadsheet treatment.
    bool fromDevice;
};

// The order here is the order of columns, JSON members and lines; ListColumns has to follow it
// after its first two columns.
std::array<Setting, 4> Settings(const NetworkConfig& config)
{
    return {{{"mode", ModeName(config.inet_ipmode), false},
             {"address", config.inet_address, true},
             {"netmask", config.inet_netmask, true},
             {"gateway", config.inet_gateway, true}}};
}

// A setting's name as get's table and set's lines show it: padded to the
// longest name, then two spaces ("mode     ", "address  ").
std::string NameCell(const char* name)
{
    std::string cell = name;
    // "mode" gets 3 spaces here and 2 below, 9 characters in all. A name longer than 7 would be
    // cut, so the width must grow with the longest name.
    cell.resize(7, ' ');
    return cell + "  ";
}

std::string Utf8(const std::string& text) { return DecodeToUtf8(text, Utf8CodePage); }

// The result is finished JSON, either null or a quoted string, so it goes in by Add; AddString
// would take it as plain text.
std::string MacJson(const std::string& mac) { return mac.empty() ? std::string("null") : JsonString(mac); }

// {"mode":...,"address":...,"netmask":...,"gateway":...}
JsonObject SettingsMembers(const NetworkConfig& config)
{
    JsonObject members;
    for (const Setting& setting : Settings(config))
        members.AddString(setting.name, Utf8(setting.text));
    return members;
}

std::string SettingsJson(const DeviceSettingsRead& device)
{
    return JsonObject()
        .AddString("ip", DottedText(device.ipAddress))
        .Add("mac", MacJson(device.mac))
        .AddMembers(SettingsMembers(device.config))
        .Text();
}

const std::vector<TableColumn> ListColumns = {
    {"IP address", 15}, {"MAC address", 17}, {"Mode", 6}, {"Address", 15}, {"Netmask", 15}, {"Gateway", 0},
};

std::string ListTable(const std::vector<DeviceSettingsRead>& devices)
{
    std::string table = TableHeadingText(ListColumns);
    for (const DeviceSettingsRead& device : devices) {
        // The first two cells are pushed by hand and the settings follow, one cell per entry of
        // ListColumns.
        std::vector<std::string> cells = {DottedText(device.ipAddress), device.mac.empty() ? "-" : device.mac};
        for (const Setting& setting : Settings(device.config))
            cells.push_back(EscapeControls(setting.text));
        table += TableLineText(ListColumns, cells);
    }
    return table;
}

std::string ListCsv(const std::vector<DeviceSettingsRead>& devices)
{
    std::vector<std::string> heading = {"ip", "mac"};
    // A default configuration serves only to get the names; its values are not used.
    for (const Setting& setting : Settings(NetworkConfig()))
        heading.push_back(setting.name);
    std::string csv = CsvRecordText(heading);
    for (const DeviceSettingsRead& device : devices) {
        std::vector<std::string> fields = {DottedText(device.ipAddress), device.mac};
        // The bytes are decoded before the spreadsheet treatment, which works on UTF-8.
        for (const Setting& setting : Settings(device.config))
            fields.push_back(setting.fromDevice ? SpreadsheetFieldUtf8(Utf8(setting.text)) : setting.text);
        csv += CsvRecordText(fields);
    }
    return csv;
}

}  // namespace

std::string FormatSettings(const DeviceSettingsRead& device, OutputFormat format)
{
    if (format == OutputFormat::Json)
        return SettingsJson(device) + "\n";
    // CSV and plan look the same for one device as for many, heading included. The table differs:
    // one device gets a line per setting, a list gets a row per device.
    if (format != OutputFormat::Table)
        return FormatSettingsList({device}, format);
    std::string table;
    for (const Setting& setting : Settings(device.config))
        table += NameCell(setting.name) + EscapeControls(setting.text) + "\n";
    return table;
}

std::string FormatSettingsList(const std::vector<DeviceSettingsRead>& devices, OutputFormat format)
{
    switch (format) {
    case OutputFormat::Table:
        return ListTable(devices);
    case OutputFormat::Csv:
        return ListCsv(devices);
    // Plan leaves the switch and is built after it, so each path out of the function returns a
    // text.
    case OutputFormat::Plan:
        break;
    case OutputFormat::Json: {
        std::vector<std::string> objects;
        for (const DeviceSettingsRead& device : devices)
            objects.push_back(SettingsJson(device));
        return JsonArrayText(objects);
    }
    }
    // Only the text is kept here; a caller that has to tell which devices were left out calls
    // PlanOfSettings itself.
    return PlanOfSettings(devices).text;
}

SettingsPlan PlanOfSettings(const std::vector<DeviceSettingsRead>& devices)
{
    // The heading is there even when no device gives a row, so an empty list still yields a plan
    // with its heading.
    SettingsPlan plan{PlanHeading(), {}};
    for (const DeviceSettingsRead& device : devices) {
        if (const std::optional<std::string> row = PlanRowText(device.mac, device.config))
            plan.text += *row;
        else
            plan.leftOut.push_back("The device " + DottedText(device.ipAddress) + " (" + device.mac +
                                   ") is left out of the plan: " + *PlanRowRefusal(device.config) + ".");
    }
    return plan;
}

std::string SettingsJsonObject(const NetworkConfig& config) { return SettingsMembers(config).Text(); }

std::string SettingsChangeLines(const NetworkConfig& before, const NetworkConfig& after)
{
    const std::array<Setting, 4> old = Settings(before);
    const std::array<Setting, 4> now = Settings(after);
    std::string lines;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i].text != now[i].text)
            lines += NameCell(old[i].name) + EscapeControls(old[i].text) + " -> " + EscapeControls(now[i].text) + "\n";
    }
    return lines.empty() ? "no value changed\n" : lines;
}

std::string SettingsWrittenJson(uint32_t ipAddress, const std::string& mac, const NetworkConfig& before,
                                const NetworkConfig& after, bool rebooted)
{
    return JsonObject()
               .AddString("ip", DottedText(ipAddress))
               .Add("mac", MacJson(mac))
               .Add("before", SettingsJsonObject(before))
               .Add("after", SettingsJsonObject(after))
               .AddBool("rebooted", rebooted)
               .Text() +
           "\n";
}
