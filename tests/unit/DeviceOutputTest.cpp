/*
 * Pins the exact text in which found devices are printed as a table, JSON or CSV, both as a whole
 * list and line by line while watching. Tests build a DeviceTable from raw device fields, pair it
 * with a DeviceReach that rates each address, and compare the formatted result byte by byte. The
 * last argument of the formatters names the code page in which the description's bytes are read;
 * the output is UTF-8. Several tests tie one formatter to another, so a change to a column or a
 * member shows up in both the list and the watch output.
 */
#include "engine/DeviceOutput.h"

#include "engine/CodePages.h"
#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The description is taken as raw bytes up to its first zero, in no particular encoding, and is
// cut to fit its field. The remaining fields stay zero.
DeviceInfo Device(uint8_t lastMacByte, const char* ip, const char* local, uint8_t format, uint32_t version,
                  uint8_t serial, const char* description)
{
    DeviceInfo info = {};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastMacByte};
    std::memcpy(info.macAddress, mac, sizeof mac);
    info.ipAddress = NetworkValueOf(ip);
    info.localAddress = NetworkValueOf(local);
    info.versionFormat = format;
    info.version = version;
    info.serialNumber = serial;
    std::snprintf(info.description, sizeof info.description, "%s", description);
    return info;
}

// Two devices: a configurable one, and an old one whose description holds an
// ESC, a quote, a comma, a backslash and bytes from the upper half.
DeviceTable TwoDevices()
{
    DeviceTable table;
    table.Add(Device(0x01, "10.77.1.2", "10.77.1.1", 1, 0x20016, 42, "Pump 1"));
    // Format 0 with 0xFFFFFFFE shows the two faces of a version: the text is the signed -2, the
    // number in JSON and CSV the unsigned 4294967294. In code page 1252 the bytes E9 and 80 are é
    // and €.
    table.Add(Device(0xFE, "10.77.2.20", "10.77.2.1", 0, 0xFFFFFFFE, 255, "Caf\xE9 \"A\",\x1b[1m\\ \x80"));
    return table;
}

// The subnets of the local addresses of TwoDevices: both are direct.
DeviceReach Subnets()
{
    return DeviceReach({{NetworkValueOf("10.77.1.1"), NetworkValueOf("255.255.255.0")},
                        {NetworkValueOf("10.77.2.1"), NetworkValueOf("255.255.255.0")}});
}

}  // namespace

TEST(DeviceOutputTest, Table)
{
    // The ESC appears as \x1b and a real backslash is doubled, so a reader can tell an escaped
    // control from a description that spells out the same characters.
    EXPECT_EQ(FormatDevices(TwoDevices(), Subnets(), OutputFormat::Table, 1252),
              "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n"
              "10.77.1.2        00-1A-2B-3C-4D-01  0000002A       2.16     10.77.1.1        direct   Pump 1\n"
              "10.77.2.20       00-1A-2B-3C-4D-FE  000000FF       -2       10.77.2.1        direct   "
              "Café \"A\",\\x1b[1m\\\\ €\n");
    // With no devices the heading is still printed.
    EXPECT_EQ(FormatDevices(DeviceTable(), Subnets(), OutputFormat::Table, 1252),
              "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n");
}

TEST(DeviceOutputTest, ALongVersionWidensItsCellAndAnEmptyDescriptionLeavesNoTrailingSpace)
{
    DeviceTable table;
    table.Add(Device(0x02, "1.2.3.4", "1.2.3.1", 0, 1234567890, 0, ""));
    const std::string output = FormatDevices(table, Subnets(), OutputFormat::Table, 1252);
    EXPECT_EQ(output.substr(output.find('\n') + 1),
              "1.2.3.4          00-1A-2B-3C-4D-02  00000000       1234567890  1.2.3.1          foreign\n");
}

TEST(DeviceOutputTest, Json)
{
    EXPECT_EQ(FormatDevices(TwoDevices(), Subnets(), OutputFormat::Json, 1252),
              "[\n"
              "  {\"ip\":\"10.77.1.2\",\"mac\":\"00-1A-2B-3C-4D-01\",\"serial\":42,\"version\":131094,"
              "\"versionText\":\"2.16\",\"description\":\"Pump 1\",\"local\":\"10.77.1.1\",\"configurable\":true,"
              "\"reach\":\"direct\"},\n"
              "  {\"ip\":\"10.77.2.20\",\"mac\":\"00-1A-2B-3C-4D-FE\",\"serial\":255,\"version\":4294967294,"
              "\"versionText\":\"-2\",\"description\":\"Café \\\"A\\\",\\u001b[1m\\\\ €\",\"local\":\"10.77.2.1\","
              "\"configurable\":true,\"reach\":\"direct\"}\n"
              "]\n");
    EXPECT_EQ(FormatDevices(DeviceTable(), Subnets(), OutputFormat::Json, 1252), "[]\n");
}

TEST(DeviceOutputTest, Csv)
{
    // Escapes are the same as in the table; the quotes around the field come afterwards, because
    // the text holds a comma and quotes.
    EXPECT_EQ(FormatDevices(TwoDevices(), Subnets(), OutputFormat::Csv, 1252),
              "ip,mac,serial,version,versionText,description,local,configurable,reach\r\n"
              "10.77.1.2,00-1A-2B-3C-4D-01,42,131094,2.16,Pump 1,10.77.1.1,true,direct\r\n"
              "10.77.2.20,00-1A-2B-3C-4D-FE,255,4294967294,-2,\"Café \"\"A\"\",\\x1b[1m\\\\ €\",10.77.2.1,true,"
              "direct\r\n");
}

TEST(DeviceOutputTest, SharedAndForeignDevicesAreMarkedAndTheTableNamesTheOthersAtTheirAddress)
{
    // Two devices at one address in the subnet, two at one address outside
    // it, answering in turns; the answers heard as a search hears them.
    DeviceReach reach({{NetworkValueOf("10.77.1.1"), NetworkValueOf("255.255.255.0")}});
    DeviceTable table;
    for (const DeviceInfo& answer : {Device(0x0A, "10.77.1.5", "10.77.1.1", 1, 0x20016, 1, "A"),
                                     Device(0x0B, "10.77.9.100", "10.77.1.1", 1, 0x20016, 2, "B"),
                                     Device(0x0C, "10.77.1.5", "10.77.1.1", 1, 0x20016, 3, "C"),
                                     Device(0x0D, "10.77.9.100", "10.77.1.1", 1, 0x20016, 4, "D")}) {
        // All answers must be heard before anything is formatted: the first device becomes shared
        // only when the third answers from the same address.
        reach.Heard(answer);
        table.Add(answer);
    }
    EXPECT_EQ(FormatDevices(table, reach, OutputFormat::Table, 1252),
              "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n"
              "10.77.1.5        00-1A-2B-3C-4D-0A  00000001       2.16     10.77.1.1        shared   A\n"
              "                 same address as 00-1A-2B-3C-4D-0C\n"
              "10.77.9.100      00-1A-2B-3C-4D-0B  00000002       2.16     10.77.1.1        foreign  B\n"
              "                 same address as 00-1A-2B-3C-4D-0D\n"
              "10.77.1.5        00-1A-2B-3C-4D-0C  00000003       2.16     10.77.1.1        shared   C\n"
              "                 same address as 00-1A-2B-3C-4D-0A\n"
              "10.77.9.100      00-1A-2B-3C-4D-0D  00000004       2.16     10.77.1.1        foreign  D\n"
              "                 same address as 00-1A-2B-3C-4D-0B\n");
    // CSV keeps one record per device, so the other device at the address is not named there.
    const std::string csv = FormatDevices(table, reach, OutputFormat::Csv, 1252);
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "10.77.1.5,00-1A-2B-3C-4D-0A,1,131094,2.16,A,10.77.1.1,true,shared\r\n"
                                              "10.77.9.100,00-1A-2B-3C-4D-0B,2,131094,2.16,B,10.77.1.1,true,foreign\r\n"
                                              "10.77.1.5,00-1A-2B-3C-4D-0C,3,131094,2.16,C,10.77.1.1,true,shared\r\n"
                                              "10.77.9.100,00-1A-2B-3C-4D-0D,4,131094,2.16,D,10.77.1.1,true,foreign\r\n");
    const std::string json = FormatDevices(table, reach, OutputFormat::Json, 1252);
    std::vector<std::string> reaches;  // each object's last member
    const std::string member = "\"reach\":\"";
    // Cuts out the text between the member's opening quote and the next quote followed by a brace.
    // This works only while reach is the last member; one added after it would end up in the
    // extracted text.
    for (std::size_t at = json.find(member); at != std::string::npos; at = json.find(member, at + 1)) {
        const std::size_t start = at + member.size();
        reaches.push_back(json.substr(start, json.find("\"}", start) - start));
    }
    EXPECT_EQ(reaches, (std::vector<std::string>{"shared", "foreign", "shared", "foreign"}));
}

TEST(DeviceOutputTest, WatchPrintsOneLinePerDevice)
{
    const DeviceTable table = TwoDevices();
    const DeviceReach reach = Subnets();
    // Watched JSON has no heading and no enclosing array: each line is a complete object, readable
    // as soon as it arrives.
    EXPECT_EQ(WatchHeading(OutputFormat::Json), "");
    EXPECT_EQ(WatchLine(table[0], reach.Of(table[0]), OutputFormat::Json, 1252),
              DeviceJson(table[0], Reach::Direct, 1252) + "\n");
    // Heading plus lines must equal the full listing. That holds for these devices because they
    // share no address, so the table has no extra lines naming others.
    for (const OutputFormat format : {OutputFormat::Table, OutputFormat::Csv}) {
        EXPECT_EQ(WatchHeading(format) + WatchLine(table[0], reach.Of(table[0]), format, 1252) +
                      WatchLine(table[1], reach.Of(table[1]), format, 1252),
                  FormatDevices(table, reach, format, 1252));
    }
}

TEST(DeviceOutputTest, WatchEventsPutTheEventFirst)
{
    const DeviceTable table = TwoDevices();
    const DeviceReach reach = Subnets();
    const std::string tableLine = WatchLine(table[0], reach.Of(table[0]), OutputFormat::Table, 1252);
    // The event column is ten characters wide: "appeared" gets two spaces, "gone" six, and the
    // rest of the line stays as it is without events.
    EXPECT_EQ(WatchEventHeading(OutputFormat::Table), "Event     " + WatchHeading(OutputFormat::Table));
    EXPECT_EQ(WatchEventLine("appeared", table[0], reach.Of(table[0]), OutputFormat::Table, 1252),
              "appeared  " + tableLine);
    EXPECT_EQ(WatchEventLine("gone", table[0], reach.Of(table[0]), OutputFormat::Table, 1252), "gone      " + tableLine);
    EXPECT_EQ(WatchEventHeading(OutputFormat::Csv), "event," + WatchHeading(OutputFormat::Csv));
    EXPECT_EQ(WatchEventLine("gone", table[1], reach.Of(table[1]), OutputFormat::Csv, 1252),
              "gone," + WatchLine(table[1], reach.Of(table[1]), OutputFormat::Csv, 1252));
    EXPECT_EQ(WatchEventHeading(OutputFormat::Json), "");
    // Dropping the first character removes the object's opening brace, so the event becomes the
    // first member of the same object instead of wrapping it.
    EXPECT_EQ(WatchEventLine("appeared", table[0], reach.Of(table[0]), OutputFormat::Json, 1252),
              "{\"event\":\"appeared\"," + DeviceJson(table[0], Reach::Direct, 1252).substr(1) + "\n");
}

TEST(DeviceOutputTest, ConfigurableFollowsTheVersionRule)
{
    // 0x20015 is the last version below the threshold; 0x20016 is configurable in the listings
    // above.
    for (uint32_t version : {0x20015u, 0u, 0x10000u}) {
        const DeviceInfo old = Device(1, "1.1.1.1", "1.1.1.2", 1, version, 0, "");
        EXPECT_NE(DeviceJson(old, Reach::Direct, 1252).find("\"configurable\":false,"), std::string::npos) << version;
    }
}

TEST(DeviceOutputTest, DescriptionsOfEveryByteStayValidUtf8InJsonAndCsv)
{
    // Every byte from 0x80 up, 32 at a time, then an ESC: the JSON is valid
    // UTF-8 with the ESC escaped, whichever code page reads it.
    for (int start = 0x80; start < 0x100; start += 0x20) {
        // The zeros behind the ESC end the string, which Device needs because it copies up to the
        // first zero.
        char description[64] = {};
        for (int i = 0; i < 0x20; ++i)
            description[i] = static_cast<char>(start + i);
        description[0x20] = 0x1b;
        const DeviceInfo device = Device(1, "1.1.1.1", "1.1.1.2", 1, 0x20016, 0, description);
        for (unsigned page : {1252u, 1251u, 437u, 65001u}) {
            const std::string json = DeviceJson(device, Reach::Direct, page);
            // Valid UTF-8 decodes to itself, so equality is the validity check; it relies on a
            // broken sequence coming out changed.
            EXPECT_EQ(DecodeToUtf8(json, Utf8CodePage), json) << page << " " << start;
            // The closing quote in the search proves the ESC is still the last character. Read as
            // UTF-8, the block from 0xC0 ends in 0xDF, which announces a second byte and must not
            // swallow the ESC.
            EXPECT_NE(json.find("\\u001b\""), std::string::npos) << page << " " << start;
            const std::string csv = WatchLine(device, {Reach::Direct, {}}, OutputFormat::Csv, page);
            EXPECT_EQ(DecodeToUtf8(csv, Utf8CodePage), csv) << page << " " << start;
        }
    }
}

// What a device says of itself reaches a terminal through the table, a
// spreadsheet through CSV, and a program through JSON: the table shows
// controls and bidirectional controls escaped, CSV also neutralises
// formulas, JSON keeps the text whole.
TEST(DeviceOutputTest, HostileDescriptionsInEveryFormat)
{
    struct Case {
        const char* description;  // as the device sends it, read as UTF-8
        const char* table;        // its cell in the table
        const char* csv;          // its field in the CSV record
        const char* json;         // its JSON string
    };
    // In CSV a leading =, +, @ or - gets an apostrophe, but the plain number -42 does not. A tab
    // or CR LF before the formula gets one too, although its escaped form begins with a backslash.
    // Some literals are split because a hex escape takes in every hex digit after it: \xAE
    // followed by 3 would otherwise be read as one longer escape.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "=HYPERLINK(\"http://x\",\"y\")",
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"", "\"=HYPERLINK(\\\"http://x\\\",\\\"y\\\")\""},
        {"+cmd|' /C calc'!A0", "+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0", "\"+cmd|' /C calc'!A0\""},
        {"@SUM(1+1)", "@SUM(1+1)", "'@SUM(1+1)", "\"@SUM(1+1)\""},
        {"-1+2", "-1+2", "'-1+2", "\"-1+2\""},
        {"-42", "-42", "-42", "\"-42\""},
        {"\t=1+2", "\\x09=1+2", "'\\x09=1+2", "\"\\t=1+2\""},
        {"\r\n=1+2", "\\x0d\\x0a=1+2", "'\\x0d\\x0a=1+2", "\"\\r\\n=1+2\""},
        {"Title\x1b]0;owned\x07", "Title\\x1b]0;owned\\x07", "Title\\x1b]0;owned\\x07",
         "\"Title\\u001b]0;owned\\u0007\""},
        {"Pump \xE2\x80\xAE" "3.1 evif", "Pump \\u202e3.1 evif", "Pump \\u202e3.1 evif",
         "\"Pump \xE2\x80\xAE" "3.1 evif\""},
        {"\xE2\x81\xA6" "a\xE2\x81\xA9", "\\u2066a\\u2069", "\\u2066a\\u2069", "\"\xE2\x81\xA6" "a\xE2\x81\xA9\""},
        {"Hall\\2, east", "Hall\\\\2, east", "\"Hall\\\\2, east\"", "\"Hall\\\\2, east\""},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC",
         "\"Caf\xC3\xA9 \xE2\x82\xAC\""},
    };
    for (const Case& c : cases) {
        DeviceTable table;
        table.Add(Device(0x01, "10.77.1.2", "10.77.1.1", 1, 0x20016, 42, c.description));
        // The cells before the description are the same in each case, so the comparison also shows
        // that no description disturbs them.
        const std::string row = "10.77.1.2        00-1A-2B-3C-4D-01  0000002A       2.16     10.77.1.1        direct   ";
        const std::string shown = FormatDevices(table, Subnets(), OutputFormat::Table, Utf8CodePage);
        EXPECT_EQ(shown.substr(shown.find('\n') + 1), row + c.table + "\n") << c.description;
        const std::string csv = FormatDevices(table, Subnets(), OutputFormat::Csv, Utf8CodePage);
        EXPECT_EQ(csv.substr(csv.find('\n') + 1),
                  std::string("10.77.1.2,00-1A-2B-3C-4D-01,42,131094,2.16,") + c.csv + ",10.77.1.1,true,direct\r\n")
            << c.description;
        const std::string json = DeviceJson(table[0], Reach::Direct, Utf8CodePage);
        // The comma after the expected string pins its end, so extra text after the description
        // would fail the search.
        EXPECT_NE(json.find(std::string("\"description\":") + c.json + ","), std::string::npos) << c.description;
    }
}
