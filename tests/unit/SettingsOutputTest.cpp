/*
 * Checks the texts that show device settings: table, JSON, CSV and plan, for one device and for a
 * list, and the lines and JSON that tell what a change did. The tests make a NetworkConfig with
 * ConfigTexts, pair it through Read with the address and MAC address it was read from, and compare
 * the output to the byte. The values are texts from the device and may hold anything, so each form
 * has its own way to show odd bytes. A plan is read again by ReadPlan, which is why it holds just
 * the devices whose settings are addresses.
 */
#include "engine/SettingsOutput.h"

#include "engine/ApplyPlan.h"
#include "discovery/Ipv4Address.h"

#include "tests/unit/ConfigTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The address here is the one the device was reached at, kept apart from the address in its
// settings. An empty MAC address means it is not known: null in JSON, a dash in the table, an
// empty field in CSV.
DeviceSettingsRead Read(const char* ip, const char* mac, const NetworkConfig& config)
{
    return {NetworkValueOf(ip), mac, config};
}

// A static device, and a dhcp device with a gateway of none.
std::vector<DeviceSettingsRead> TwoDevices()
{
    // The first value given to ConfigTexts is the mode: 0 is static, and other values are shown as
    // dhcp.
    return {Read("10.77.1.2", "00-1A-2B-3C-4D-01", ConfigTexts(0, "10.77.1.2", "255.255.255.0", "10.77.1.1")),
            Read("10.77.2.20", "00-1A-2B-3C-4D-FE", ConfigTexts(1, "10.77.2.20", "255.255.0.0", "0.0.0.0"))};
}

// A device reached without the discovery (no MAC address) whose texts are
// no addresses: a comma, a quote, an ESC and a byte that is not UTF-8.
DeviceSettingsRead OddDevice() { return Read("10.77.1.9", "", ConfigTexts(0, "a,\"b\x1b", "\xFF", "x")); }

}  // namespace

TEST(SettingsOutputTest, OneDevice)
{
    // A copy, because the vector that TwoDevices returns is gone at the end of this statement.
    const DeviceSettingsRead device = TwoDevices()[0];
    EXPECT_EQ(FormatSettings(device, OutputFormat::Table),
              "mode     static\n"
              "address  10.77.1.2\n"
              "netmask  255.255.255.0\n"
              "gateway  10.77.1.1\n");
    // A dhcp device still shows the address, netmask and gateway it holds.
    const DeviceSettingsRead dhcp = Read("10.77.1.2", "00-1A-2B-3C-4D-01",
                                         ConfigTexts(1, "10.77.1.2", "255.255.255.0", "10.77.1.1"));
    EXPECT_EQ(FormatSettings(dhcp, OutputFormat::Json),
              "{\"ip\":\"10.77.1.2\",\"mac\":\"00-1A-2B-3C-4D-01\",\"mode\":\"dhcp\",\"address\":\"10.77.1.2\","
              "\"netmask\":\"255.255.255.0\",\"gateway\":\"10.77.1.1\"}\n");
    // Without the discovery the MAC address is unknown; a device's odd bytes
    // stay valid UTF-8 and escaped.
    EXPECT_EQ(FormatSettings(Read("10.77.1.2", "", ConfigTexts(2, "\xFF\x1b", "", "a\"b")), OutputFormat::Json),
              "{\"ip\":\"10.77.1.2\",\"mac\":null,\"mode\":\"dhcp\",\"address\":\"\xEF\xBF\xBD\\u001b\","
              "\"netmask\":\"\",\"gateway\":\"a\\\"b\"}\n");
    // The table writes ESC as the four characters \x1b, so a terminal shows it and does not act on
    // it. An empty text leaves its label with nothing after it.
    EXPECT_EQ(FormatSettings(Read("10.77.1.2", "", ConfigTexts(0, "\x1b", "", "")), OutputFormat::Table),
              "mode     static\naddress  \\x1b\nnetmask  \ngateway  \n");
    // CSV and a plan have no form of their own for one device.
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Plan})
        EXPECT_EQ(FormatSettings(device, format), FormatSettingsList({device}, format));
}

TEST(SettingsOutputTest, ListTable)
{
    std::vector<DeviceSettingsRead> devices = TwoDevices();
    devices.push_back(OddDevice());
    // Columns are filled by characters as shown, not by bytes. The odd address takes 8 characters,
    // as its ESC is written \x1b, and gets 9 spaces to fill 17. The replacement character is three
    // bytes long but counts as one, so 16 spaces follow it.
    EXPECT_EQ(FormatSettingsList(devices, OutputFormat::Table),
              "IP address       MAC address        Mode    Address          Netmask          Gateway\n"
              "10.77.1.2        00-1A-2B-3C-4D-01  static  10.77.1.2        255.255.255.0    10.77.1.1\n"
              "10.77.2.20       00-1A-2B-3C-4D-FE  dhcp    10.77.2.20       255.255.0.0      0.0.0.0\n"
              "10.77.1.9        -                  static  a,\"b\\x1b         \xEF\xBF\xBD                x\n");
}

TEST(SettingsOutputTest, ListJsonIsAnArrayOfTheObjectsOfOneDevice)
{
    std::vector<DeviceSettingsRead> devices = TwoDevices();
    devices.push_back(OddDevice());
    // The expected list is put together from the objects of single devices, so the two forms
    // cannot drift apart.
    std::string expected = "[\n";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // One object ends in a line feed, which is cut off here so that the comma can follow it;
        // the last object gets none, as JSON allows no trailing comma.
        const std::string object = FormatSettings(devices[i], OutputFormat::Json);
        expected += "  " + object.substr(0, object.size() - 1) + (i + 1 < devices.size() ? ",\n" : "\n");
    }
    EXPECT_EQ(FormatSettingsList(devices, OutputFormat::Json), expected + "]\n");
    // Written out in full, since the comparison above would still hold if both forms were wrong in
    // the same way.
    EXPECT_EQ(FormatSettingsList({devices[1]}, OutputFormat::Json),
              "[\n"
              "  {\"ip\":\"10.77.2.20\",\"mac\":\"00-1A-2B-3C-4D-FE\",\"mode\":\"dhcp\",\"address\":\"10.77.2.20\","
              "\"netmask\":\"255.255.0.0\",\"gateway\":\"0.0.0.0\"}\n"
              "]\n");
    // An empty list is a single line, not a bracket on each of two lines.
    EXPECT_EQ(FormatSettingsList({}, OutputFormat::Json), "[]\n");
}

TEST(SettingsOutputTest, ListCsv)
{
    std::vector<DeviceSettingsRead> devices = TwoDevices();
    devices.push_back(OddDevice());
    // Lines end in \r\n. A field with a comma or a quote is put in quotes and its own quotes are
    // doubled, so a,"b and ESC become "a,""b\x1b". The MAC address that is not known is an empty
    // field, which keeps the number of columns.
    EXPECT_EQ(FormatSettingsList(devices, OutputFormat::Csv),
              "ip,mac,mode,address,netmask,gateway\r\n"
              "10.77.1.2,00-1A-2B-3C-4D-01,static,10.77.1.2,255.255.255.0,10.77.1.1\r\n"
              "10.77.2.20,00-1A-2B-3C-4D-FE,dhcp,10.77.2.20,255.255.0.0,0.0.0.0\r\n"
              "10.77.1.9,,static,\"a,\"\"b\\x1b\",\xEF\xBF\xBD,x\r\n");
    // The header stays even without devices, so a reader finds the columns.
    EXPECT_EQ(FormatSettingsList({}, OutputFormat::Csv), "ip,mac,mode,address,netmask,gateway\r\n");
}

TEST(SettingsOutputTest, ListPlanIsAPlanThatPutsTheDevicesBackAsTheyAre)
{
    // A plan finds its devices by MAC address, so it has no ip column. The dhcp row leaves its
    // three addresses empty, because a dhcp change takes none.
    const std::string plan = FormatSettingsList(TwoDevices(), OutputFormat::Plan);
    EXPECT_EQ(plan, "mac,mode,address,netmask,gateway\r\n"
                    "00-1A-2B-3C-4D-01,static,10.77.1.2,255.255.255.0,10.77.1.1\r\n"
                    "00-1A-2B-3C-4D-FE,dhcp,,,\r\n");
    // Reading the plan back shows that what is written here is also accepted there, with the same
    // values.
    const Plan read = ReadPlan(plan);
    EXPECT_TRUE(read.problems.empty());
    // Both rows must be there before they are indexed.
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].mac, 0x001A2B3C4D01u);
    EXPECT_FALSE(read.rows[0].change.dhcp);
    EXPECT_EQ(read.rows[0].change.address, NetworkValueOf("10.77.1.2"));
    EXPECT_EQ(read.rows[0].change.netmask, NetworkValueOf("255.255.255.0"));
    EXPECT_EQ(read.rows[0].change.gateway, NetworkValueOf("10.77.1.1"));
    EXPECT_TRUE(read.rows[1].change.dhcp);
}

TEST(SettingsOutputTest, SetTellsEachValueThatChanged)
{
    struct Case {
        NetworkConfig before, after;
        const char* lines;
    };
    const NetworkConfig now = ConfigTexts(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    // A line is written for a value that differs, and the gateway that stays the same gets none.
    // Old texts are shown as in the table: an empty one leaves nothing before the arrow, and ESC
    // is \x1b. With nothing different there is still one line, so the output is not empty.
    const Case cases[] = {
        {now, ConfigTexts(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), "address  10.77.1.2 -> 10.77.1.50\n"},
        {now, ConfigTexts(1, "10.77.1.2", "255.255.255.0", "10.77.1.1"), "mode     static -> dhcp\n"},
        {now, ConfigTexts(0, "10.77.200.70", "255.255.0.0", "0.0.0.0"),
         "address  10.77.1.2 -> 10.77.200.70\n"
         "netmask  255.255.255.0 -> 255.255.0.0\n"
         "gateway  10.77.1.1 -> 0.0.0.0\n"},
        {ConfigTexts(1, "", "\x1b", "10.77.1.1"), ConfigTexts(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"),
         "mode     dhcp -> static\n"
         "address   -> 10.77.1.50\n"
         "netmask  \\x1b -> 255.255.255.0\n"},
        {now, now, "no value changed\n"},
        // Any mode but 0 is dhcp: the same mode.
        {ConfigTexts(2, "10.77.1.2", "255.255.255.0", "10.77.1.1"),
         ConfigTexts(1, "10.77.1.2", "255.255.255.0", "10.77.1.1"), "no value changed\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsChangeLines(c.before, c.after), c.lines) << c.lines;
}

TEST(SettingsOutputTest, SetJsonHasTheSettingsBeforeAndAfter)
{
    const NetworkConfig before = ConfigTexts(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    const NetworkConfig after = ConfigTexts(1, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    // Without a line feed at the end, unlike the full output, so that it can stand inside another
    // object as "before" and "after".
    EXPECT_EQ(SettingsJsonObject(before),
              "{\"mode\":\"static\",\"address\":\"10.77.1.2\",\"netmask\":\"255.255.255.0\",\"gateway\":\"10.77.1.1\"}");
    // "ip" is the address passed in, at which the device was reached, and is not taken from either
    // of the settings. The last argument becomes "rebooted".
    EXPECT_EQ(SettingsWrittenJson(NetworkValueOf("10.77.1.2"), "00-1A-2B-3C-4D-01", before, after, true),
              "{\"ip\":\"10.77.1.2\",\"mac\":\"00-1A-2B-3C-4D-01\","
              "\"before\":{\"mode\":\"static\",\"address\":\"10.77.1.2\",\"netmask\":\"255.255.255.0\","
              "\"gateway\":\"10.77.1.1\"},"
              "\"after\":{\"mode\":\"dhcp\",\"address\":\"10.77.1.2\",\"netmask\":\"255.255.255.0\","
              "\"gateway\":\"10.77.1.1\"},\"rebooted\":true}\n");
    // Without the discovery no MAC address; a device's odd bytes stay valid UTF-8.
    EXPECT_EQ(SettingsWrittenJson(NetworkValueOf("10.77.1.9"), "", ConfigTexts(0, "\xFF", "", "a\"b"), after, false),
              "{\"ip\":\"10.77.1.9\",\"mac\":null,"
              "\"before\":{\"mode\":\"static\",\"address\":\"\xEF\xBF\xBD\",\"netmask\":\"\",\"gateway\":\"a\\\"b\"},"
              "\"after\":{\"mode\":\"dhcp\",\"address\":\"10.77.1.2\",\"netmask\":\"255.255.255.0\","
              "\"gateway\":\"10.77.1.1\"},\"rebooted\":false}\n");
}

// Settings texts a device returns, through get's table, CSV and JSON and
// set's lines: each one as the gateway of a static device; the others are
// addresses and stay as they are.
TEST(SettingsOutputTest, HostileSettingsTextsInEveryFormat)
{
    struct Case {
        // The gateway is the last column, so no padding follows it in the table and its text can
        // simply be added to the expected line.
        const char* gateway;  // as the device sends it (at most 15 bytes)
        const char* table;    // in get's tables and set's lines
        const char* csv;      // its CSV field
        const char* json;     // its JSON string
    };
    const Case cases[] = {
        {"=1+2", "=1+2", "'=1+2", "\"=1+2\""},
        {"+1+2", "+1+2", "'+1+2", "\"+1+2\""},
        {"@A1", "@A1", "'@A1", "\"@A1\""},
        {"-3", "-3", "-3", "\"-3\""},
        {"\n=1,\"x\"", "\\x0a=1,\"x\"", "\"'\\x0a=1,\"\"x\"\"\"", "\"\\n=1,\\\"x\\\"\""},
        {"\x1b[2J\x07", "\\x1b[2J\\x07", "\\x1b[2J\\x07", "\"\\u001b[2J\\u0007\""},
        {"10.1\xE2\x80\xAE" "1.01", "10.1\\u202e1.01", "10.1\\u202e1.01", "\"10.1\xE2\x80\xAE" "1.01\""},
        {"10.77.1.1", "10.77.1.1", "10.77.1.1", "\"10.77.1.1\""},
    };
    for (const Case& c : cases) {
        const NetworkConfig config = ConfigTexts(0, "10.77.1.2", "255.255.255.0", c.gateway);
        const DeviceSettingsRead device = Read("10.77.1.2", "00-1A-2B-3C-4D-01", config);
        EXPECT_EQ(FormatSettings(device, OutputFormat::Table),
                  std::string("mode     static\naddress  10.77.1.2\nnetmask  255.255.255.0\ngateway  ") + c.table + "\n");
        const std::string list = FormatSettingsList({device}, OutputFormat::Table);
        // Drops the header line. This also shows that a line feed in the gateway was written out,
        // as a real one would break the row in two.
        EXPECT_EQ(list.substr(list.find('\n') + 1),
                  std::string("10.77.1.2        00-1A-2B-3C-4D-01  static  10.77.1.2        255.255.255.0    ") + c.table +
                      "\n");
        const std::string csv = FormatSettingsList({device}, OutputFormat::Csv);
        // The header ends in \r\n, so the row starts after the first line feed here as well.
        EXPECT_EQ(csv.substr(csv.find('\n') + 1),
                  std::string("10.77.1.2,00-1A-2B-3C-4D-01,static,10.77.1.2,255.255.255.0,") + c.csv + "\r\n");
        EXPECT_EQ(FormatSettings(device, OutputFormat::Json),
                  std::string("{\"ip\":\"10.77.1.2\",\"mac\":\"00-1A-2B-3C-4D-01\",\"mode\":\"static\",") +
                      "\"address\":\"10.77.1.2\",\"netmask\":\"255.255.255.0\",\"gateway\":" + c.json + "}\n");
        // Differs from the settings before in its gateway alone, so exactly one line is expected.
        const NetworkConfig written = ConfigTexts(0, "10.77.1.2", "255.255.255.0", "10.77.1.254");
        EXPECT_EQ(SettingsChangeLines(config, written), std::string("gateway  ") + c.table + " -> 10.77.1.254\n");
    }
}

// A device whose settings are not all dotted addresses is left out of the
// plan, with a sentence; the plan of the others still puts them back.
TEST(SettingsOutputTest, APlanLeavesOutSettingsThatAreNotDottedAddresses)
{
    std::vector<DeviceSettingsRead> devices = TwoDevices();
    // Put between the two good devices, and the other after them, to show that the rows that
    // remain keep their order.
    devices.insert(devices.begin() + 1,
                   Read("10.77.1.3", "00-1A-2B-3C-4D-03", ConfigTexts(0, "10.77.1.3", "255.255.255.0", "=1+2")));
    // Two values are no addresses, and one sentence names both. The empty one is shown as "(no
    // text)", since empty quotes would be easy to miss; the good gateway is not mentioned.
    devices.push_back(Read("10.77.1.4", "00-1A-2B-3C-4D-04", ConfigTexts(0, "", "\xE2\x80\xAE", "10.77.1.1")));
    const SettingsPlan plan = PlanOfSettings(devices);
    // The plan must be the same as if the two odd devices had not been in the list.
    EXPECT_EQ(plan.text, FormatSettingsList(TwoDevices(), OutputFormat::Plan));
    EXPECT_EQ(plan.leftOut, (std::vector<std::string>{
                                "The device 10.77.1.3 (00-1A-2B-3C-4D-03) is left out of the plan: its gateway '=1+2' "
                                "is not an IPv4 address in dotted form.",
                                "The device 10.77.1.4 (00-1A-2B-3C-4D-04) is left out of the plan: its address (no "
                                "text) and netmask '\\u202e' are not IPv4 addresses in dotted form."}));
    // The list form gives the same plan but has no place for the sentences, so a caller that wants
    // to tell which devices were left out needs PlanOfSettings.
    EXPECT_EQ(FormatSettingsList(devices, OutputFormat::Plan), plan.text);
    EXPECT_TRUE(PlanOfSettings(TwoDevices()).leftOut.empty());
}
