/*
 * Tests the way from the text of a plan to its rows, and from a device's settings back to a plan
 * row. The CSV records are tested alone first, for quoting and for the line each record starts on.
 * ReadPlan then gets whole texts in several encodings and separators and must return either the
 * planned rows or the list of problems. PlanRowText writes rows that ReadPlan must read back, and
 * PlanRowRefusal says why settings cannot become one. Problems are compared as whole sentences, so
 * a change of wording, order or line number fails a test.
 */
#include "engine/ApplyPlan.h"
#include "engine/CsvRecords.h"
#include "engine/PlanText.h"

#include "discovery/Ipv4Address.h"

#include "tests/unit/ConfigTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Heading = "mac,mode,address,netmask,gateway\n";

// The result is dereferenced unchecked, so the text given must be a valid dotted address.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

// `text` as UTF-16 with its byte order mark, as spreadsheets save "Unicode
// text".
std::string Utf16(const std::u16string& text, bool bigEndian)
{
    // The mark is FE FF for big-endian and FF FE for little-endian. Each unit then becomes two
    // bytes in the same order: m, U+006D, is 00 6D or 6D 00. Units are not checked, so a test can
    // put in half of a surrogate pair.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A plan's rows as the values they plan, one line each.
std::vector<std::string> PlannedValues(const Plan& plan)
{
    std::vector<std::string> values;
    for (const PlanRow& row : plan.rows) {
        const SettingsChange& change = row.change;
        std::string line = row.macText + (change.dhcp ? " dhcp" : " static");
        for (const auto& value : {change.address, change.netmask, change.gateway})
            line += value ? " " + DottedText(*value) : "";
        values.push_back(line + " @" + std::to_string(row.line));
    }
    return values;
}

}  // namespace

TEST(CsvRecordsTest, QuotesLineEndsAndLines)
{
    const CsvText csv = ReadCsvRecords("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\n\"two\nlines\",x\r\nlast,,");
    ASSERT_EQ(csv.error, "");
    // ASSERT ends the test here on a wrong count, since the lines below index the records.
    ASSERT_EQ(csv.records.size(), 3u);
    EXPECT_EQ(csv.records[0].line, 1u);
    EXPECT_EQ(csv.records[0].fields, (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    // The blank line 2 is left out; a record spanning lines 3 and 4 is at 3.
    EXPECT_EQ(csv.records[1].line, 3u);
    EXPECT_EQ(csv.records[1].fields, (std::vector<std::string>{"two\nlines", "x"}));
    EXPECT_EQ(csv.records[2].line, 5u);
    // The two commas at the end make two empty fields, and the last record needs no line end.
    EXPECT_EQ(csv.records[2].fields, (std::vector<std::string>{"last", "", ""}));
}

TEST(CsvRecordsTest, BrokenQuotesStopTheReading)
{
    struct Case {
        const char* text;
        std::size_t recordsBefore;
        const char* error;
    };
    const Case cases[] = {
        {"a\nb\"c\n", 1, "line 2: A double quote inside a field that does not start with one."},
        {"a\n\"b\"c\n", 1, "line 2: Text after the closing double quote of a field."},
        {"a\n\n\"b\nc", 1, "line 3: A field's double quote is never closed."},
    };
    for (const Case& c : cases) {
        const CsvText csv = ReadCsvRecords(c.text);
        EXPECT_EQ(csv.error, c.error) << c.text;
        EXPECT_EQ(csv.records.size(), c.recordsBefore) << c.text;
    }
}

TEST(ApplyPlanTest, GoodPlans)
{
    // Columns in any order, names in any case, cells padded, CR LF, a byte
    // order mark, MAC addresses with colons or dashes in either case.
    const Plan plan = ReadPlan("\xEF\xBB\xBF"
                               "Gateway, MAC ,mode,netmask,address\r\n"
                               "10.1.2.1,00:1a:2b:3c:4d:5e,static,255.255.255.0, 10.1.2.50\r\n"
                               "\r\n"
                               ",00-1A-2B-3C-4D-5F,DHCP,,\r\n"
                               "0.0.0.0,\"00-1A-2B-3C-4D-60\",Static,255.255.0.0,10.1.3.7\r\n");
    ASSERT_EQ(plan.problems, std::vector<std::string>{});
    ASSERT_EQ(plan.rows.size(), 3u);

    const PlanRow& first = plan.rows[0];
    EXPECT_EQ(first.line, 2u);
    EXPECT_EQ(first.mac, 0x001A2B3C4D5Eu);
    // The MAC address was written with colons in lower case. macText holds one form, dashes and
    // upper case, so the spellings compare alike.
    EXPECT_EQ(first.macText, "00-1A-2B-3C-4D-5E");
    EXPECT_FALSE(first.change.dhcp);
    EXPECT_EQ(first.change.address, Ip("10.1.2.50"));
    EXPECT_EQ(first.change.netmask, Ip("255.255.255.0"));
    EXPECT_EQ(first.change.gateway, Ip("10.1.2.1"));

    const PlanRow& dhcp = plan.rows[1];
    EXPECT_EQ(dhcp.line, 4u);
    EXPECT_TRUE(dhcp.change.dhcp);
    EXPECT_FALSE(dhcp.change.address || dhcp.change.netmask || dhcp.change.gateway);

    EXPECT_EQ(plan.rows[2].line, 5u);
    EXPECT_EQ(plan.rows[2].change.gateway, Ip("0.0.0.0"));
}

TEST(ApplyPlanTest, EveryProblemIsListedWithItsLine)
{
    struct Case {
        // A std::string rather than a char pointer, because one case holds a zero byte, at which a
        // pointer's text would end.
        std::string text;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"", {"The plan is empty: it needs a heading row naming the columns mac, mode, address, netmask and "
              "gateway, and a row for each device."}},
        {"\n\r\n", {"The plan is empty: it needs a heading row naming the columns mac, mode, address, netmask and "
                    "gateway, and a row for each device."}},
        {Heading, {"The plan has a heading row but no row for a device."}},
        {"mac,mode,adress,netmask,gateway,label\n00-1A-2B-3C-4D-5E,dhcp,,,,\n",
         {"line 1: The heading row must name the columns mac, mode, address, netmask and gateway; missing: "
          "address; unknown: 'adress', 'label'."}},
        {"mac,mode,address,netmask,gateway,mac\n",
         {"line 1: The heading names the column mac twice."}},
        // A row's first problem is the one listed; every row is checked.
        {Heading + "00-1A-2B-3C-4D-5E,dhcp,,,\n"
                   "00-1A-2B-3C-4D-5E,dhcp\n"
                   "00-1A-2B-3C-4D,dhcp,,,\n"
                   "00-1A-2B-3C-4D-5F,auto,,,\n"
                   "00-1a-2b-3c-4d-5e,dhcp,,,\n"
                   "00-1A-2B-3C-4D-60,dhcp,10.1.2.3,,\n"
                   "00-1A-2B-3C-4D-61,static,10.1.2.3,255.255.255.0,\n"
                   "00-1A-2B-3C-4D-62,static,10.1.2.300,255.255.255.0,0.0.0.0\n"
                   "00-1A-2B-3C-4D-63,static,10.1.2.3,255.0.255.0,0.0.0.0\n"
                   "00-1A-2B-3C-4D-64,static,10.1.2.255,255.255.255.0,0.0.0.0\n"
                   "00-1A-2B-3C-4D-65,static,10.1.2.3,255.255.255.0,10.1.3.1\n",
         {"line 3: 2 fields where the heading row has 5.",
          "line 4: The MAC address '00-1A-2B-3C-4D' is not six pairs of hexadecimal digits (00-1A-2B-3C-4D-5E).",
          "line 5: The mode 'auto' is neither dhcp nor static.",
          "line 6: The MAC address 00-1A-2B-3C-4D-5E is already planned on line 2.",
          "line 7: The dhcp mode takes no address, netmask or gateway: the device keeps its own.",
          "line 8: A static row needs an address, a netmask and a gateway (0.0.0.0 for none); the gateway is empty.",
          "line 9: The address '10.1.2.300' is not a dotted-decimal IPv4 address (10.1.2.3).",
          "line 10: The netmask 255.0.255.0 is not contiguous.",
          "line 11: The address 10.1.2.255 is the broadcast address of the subnet 10.1.2.0/24.",
          "line 12: The gateway 10.1.3.1 is not inside the subnet 10.1.2.0/24."}},
        // Two static rows with one address; dhcp rows never clash.
        {Heading + "00-1A-2B-3C-4D-01,static,10.1.2.3,255.255.255.0,0.0.0.0\n"
                   "00-1A-2B-3C-4D-02,dhcp,,,\n"
                   "00-1A-2B-3C-4D-03,dhcp,,,\n"
                   "00-1A-2B-3C-4D-04,static,10.1.2.3,255.255.0.0,0.0.0.0\n",
         {"line 5: The address 10.1.2.3 is already planned on line 2."}},
        // A duplicate is found even when the first row has another problem.
        {Heading + "00-1A-2B-3C-4D-01,static,10.1.2.0,255.255.255.0,0.0.0.0\n"
                   "00:1A:2B:3C:4D:01,dhcp,,,\n",
         {"line 2: The address 10.1.2.0 is the network address of the subnet 10.1.2.0/24.",
          "line 3: The MAC address 00-1A-2B-3C-4D-01 is already planned on line 2."}},
        // User text is quoted on one line; a zero byte does not cut an address short.
        {Heading + "00-1A-2B-3C-4D-01,\"st\natic\",,,\n"
                   "00-1A-2B-3C-4D-02,static,10.1.2.3" + std::string(1, '\0') + "9,255.255.255.0,0.0.0.0\n",
         {"line 2: The mode 'st\\x0aatic' is neither dhcp nor static.",
          "line 4: The address '10.1.2.3\\x009' is not a dotted-decimal IPv4 address (10.1.2.3)."}},
        // The rows read before a broken quote are checked too.
        {Heading + "00-1A-2B-3C-4D-01,dhcp,x,,\n00-1A-2B-3C-4D-02,\"dhcp,,,\n",
         {"line 2: The dhcp mode takes no address, netmask or gateway: the device keeps its own.",
          "line 3: A field's double quote is never closed."}},
    };
    for (const Case& c : cases) {
        const Plan plan = ReadPlan(c.text);
        // Comparing whole lists also catches a problem too many, a missing one or a wrong order.
        EXPECT_EQ(plan.problems, c.problems) << c.text;
    }
}

// One plan as spreadsheets save it: each form is read as the same rows.
TEST(ApplyPlanTest, PlansAsSpreadsheetsSaveThemAreReadAlike)
{
    const std::vector<std::string> planned = {
        "00-1A-2B-3C-4D-01 static 10.77.1.50 255.255.255.0 10.77.1.1 @2",
        "00-1A-2B-3C-4D-02 dhcp @3",
        "00-1A-2B-3C-4D-03 static 10.77.1.51 255.255.255.0 0.0.0.0 @4",
    };
    // The same rows one line further down, after a "sep=" line.
    const std::vector<std::string> plannedAfterSep = {
        "00-1A-2B-3C-4D-01 static 10.77.1.50 255.255.255.0 10.77.1.1 @3",
        "00-1A-2B-3C-4D-02 dhcp @4",
        "00-1A-2B-3C-4D-03 static 10.77.1.51 255.255.255.0 0.0.0.0 @5",
    };
    const std::string nbsp = "\xC2\xA0";
    const struct {
        const char* form;
        std::string text;
        // A reference lets the forms share the two lists above. The form with its own list binds a
        // temporary, which lives as long as the array because the array is initialised with
        // braces.
        const std::vector<std::string>& rows;
    } cases[] = {
        {"commas", "mac,mode,address,netmask,gateway\r\n"
                   "00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1\r\n"
                   "00-1A-2B-3C-4D-02,dhcp,,,\r\n"
                   "00-1A-2B-3C-4D-03,static,10.77.1.51,255.255.255.0,0.0.0.0\r\n",
         planned},
        {"semicolons", "mac;mode;address;netmask;gateway\r\n"
                       "00-1A-2B-3C-4D-01;static;10.77.1.50;255.255.255.0;10.77.1.1\r\n"
                       "00-1A-2B-3C-4D-02;dhcp;;;\r\n"
                       "00-1A-2B-3C-4D-03;static;10.77.1.51;255.255.255.0;0.0.0.0\r\n",
         planned},
        {"semicolons, every field quoted",
         "\"mac\";\"mode\";\"address\";\"netmask\";\"gateway\"\n"
         "\"00-1A-2B-3C-4D-01\";\"static\";\"10.77.1.50\";\"255.255.255.0\";\"10.77.1.1\"\n"
         "\"00-1A-2B-3C-4D-02\";\"dhcp\";\"\";\"\";\"\"\n"
         "\"00-1A-2B-3C-4D-03\";\"static\";\"10.77.1.51\";\"255.255.255.0\";\"0.0.0.0\"\n",
         planned},
        {"tabs", "mac\tmode\taddress\tnetmask\tgateway\n"
                 "00-1A-2B-3C-4D-01\tstatic\t10.77.1.50\t255.255.255.0\t10.77.1.1\n"
                 "00-1A-2B-3C-4D-02\tdhcp\t\t\t\n"
                 "00-1A-2B-3C-4D-03\tstatic\t10.77.1.51\t255.255.255.0\t0.0.0.0\n",
         planned},
        {"sep=; first", "sep=;\r\n"
                        "mac;mode;address;netmask;gateway\r\n"
                        "00-1A-2B-3C-4D-01;static;10.77.1.50;255.255.255.0;10.77.1.1\r\n"
                        "00-1A-2B-3C-4D-02;dhcp;;;\r\n"
                        "00-1A-2B-3C-4D-03;static;10.77.1.51;255.255.255.0;0.0.0.0\r\n",
         plannedAfterSep},
        {"UTF-8 mark, then sep=,", "\xEF\xBB\xBF" "SEP=,\n"
                                   "mac,mode,address,netmask,gateway\n"
                                   "00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1\n"
                                   "00-1A-2B-3C-4D-02,dhcp,,,\n"
                                   "00-1A-2B-3C-4D-03,static,10.77.1.51,255.255.255.0,0.0.0.0\n",
         plannedAfterSep},
        {"sep= and a tab", "sep=\t\n"
                           "mac\tmode\taddress\tnetmask\tgateway\n"
                           "00-1A-2B-3C-4D-01\tstatic\t10.77.1.50\t255.255.255.0\t10.77.1.1\n"
                           "00-1A-2B-3C-4D-02\tdhcp\t\t\t\n"
                           "00-1A-2B-3C-4D-03\tstatic\t10.77.1.51\t255.255.255.0\t0.0.0.0\n",
         plannedAfterSep},
        {"empty columns after the last, blank rows", "mac,mode,address,netmask,gateway,,\r\n"
                                                     "00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1,,\r\n"
                                                     "00-1A-2B-3C-4D-02,dhcp,,,\r\n"
                                                     "00-1A-2B-3C-4D-03,static,10.77.1.51,255.255.255.0,0.0.0.0,,\r\n"
                                                     ",,,,,,\r\n"
                                                     " , ,,,,,\r\n",
         planned},
        {"blank rows of semicolons between", ";;;;\n"
                                             "mac;mode;address;netmask;gateway;\n"
                                             "00-1A-2B-3C-4D-01;static;10.77.1.50;255.255.255.0;10.77.1.1;\n"
                                             ";;;;;\n"
                                             "00-1A-2B-3C-4D-02;dhcp;;;;\n"
                                             "00-1A-2B-3C-4D-03;static;10.77.1.51;255.255.255.0;0.0.0.0\n",
         std::vector<std::string>{"00-1A-2B-3C-4D-01 static 10.77.1.50 255.255.255.0 10.77.1.1 @3",
                                  "00-1A-2B-3C-4D-02 dhcp @5",
                                  "00-1A-2B-3C-4D-03 static 10.77.1.51 255.255.255.0 0.0.0.0 @6"}},
        {"no-break spaces around values", nbsp + "mac,mode" + nbsp + " ,address,netmask,gateway\r\n"
                                          "00-1A-2B-3C-4D-01" + nbsp + ", static,10.77.1.50" + nbsp + nbsp +
                                          ",255.255.255.0 ," + nbsp + "10.77.1.1\r\n"
                                          "00-1A-2B-3C-4D-02,dhcp," + nbsp + ",,\r\n"
                                          "00-1A-2B-3C-4D-03,static,\"10.77.1.51" + nbsp +
                                          "\",255.255.255.0,0.0.0.0\r\n",
         planned},
        {"UTF-16 little-endian with tabs (Unicode text)",
         Utf16(u"mac\tmode\taddress\tnetmask\tgateway\r\n"
               u"00-1A-2B-3C-4D-01\tstatic\t10.77.1.50\u00A0\t255.255.255.0\t10.77.1.1\r\n"
               u"00-1A-2B-3C-4D-02\tdhcp\t\t\t\r\n"
               u"00-1A-2B-3C-4D-03\tstatic\t10.77.1.51\t255.255.255.0\t0.0.0.0\r\n",
               false),
         planned},
        {"UTF-16 big-endian with commas",
         Utf16(u"mac,mode,address,netmask,gateway\n"
               u"00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1\n"
               u"00-1A-2B-3C-4D-02,dhcp,,,\n"
               u"00-1A-2B-3C-4D-03,static,10.77.1.51,255.255.255.0,0.0.0.0\n",
               true),
         planned},
        {"CR line ends alone", "mac;mode;address;netmask;gateway\r"
                               "00-1A-2B-3C-4D-01;static;10.77.1.50;255.255.255.0;10.77.1.1\r"
                               "00-1A-2B-3C-4D-02;dhcp;;;\r"
                               "00-1A-2B-3C-4D-03;static;10.77.1.51;255.255.255.0;0.0.0.0",
         planned},
    };
    for (const auto& c : cases) {
        const Plan plan = ReadPlan(c.text);
        // EXPECT rather than ASSERT lets the remaining forms run after one fails; the form's name
        // tells which it was.
        EXPECT_EQ(plan.problems, std::vector<std::string>{}) << c.form;
        EXPECT_EQ(PlannedValues(plan), c.rows) << c.form;
    }
}

// What is refused still, each said in plain words with its line.
TEST(ApplyPlanTest, SpreadsheetFormsThatAreRefusedSayWhy)
{
    // This row uses commas. In a plan separated by semicolons it is therefore a single field,
    // which one case below relies on.
    const std::string row = "00-1A-2B-3C-4D-01,dhcp,,,\n";
    const std::string nbsp = "\xC2\xA0";
    const struct {
        // The UTF-16 cases hold zero bytes, so this cannot be a char pointer. One case adds a
        // single byte to make the length odd, and another cuts off the first two bytes, which are
        // the mark. The literal with \xD800 is split before dhcp because d is a hexadecimal digit
        // and would join the escape.
        std::string text;
        std::vector<std::string> problems;
    } cases[] = {
        {"mac;mode;address,netmask,gateway\n" + row,
         {"line 1: The heading row separates its columns with both semicolons and commas; a plan uses one separator "
          "throughout (commas, semicolons or tabs)."}},
        {"\n,,,,\r\nmac,mode,address;netmask;gateway\n" + row,
         {"line 3: The heading row separates its columns with both commas and semicolons; a plan uses one separator "
          "throughout (commas, semicolons or tabs)."}},
        {"sep=|\nmac|mode|address|netmask|gateway\n",
         {"line 1: The first line 'sep=|' does not name a comma, a semicolon or a tab as the separator."}},
        {"sep=\r\n" + Heading + row,
         {"line 1: The first line 'sep=' does not name a comma, a semicolon or a tab as the separator."}},
        {"sep=;\n" + Heading + row,
         {"line 2: The first line names semicolons as the separator, but the heading row uses commas."}},
        {"sep=,\r\n", {"The plan is empty: it needs a heading row naming the columns mac, mode, address, netmask and "
                         "gateway, and a row for each device."}},
        {"mac;mode;address;netmask;gateway\n;;;;\n\n",
         {"The plan has a heading row but no row for a device."}},
        // Rows that use another separator than the heading row, or have
        // text beyond its columns.
        {"mac;mode;address;netmask;gateway\n" + row + "00-1A-2B-3C-4D-02;dhcp;;;\n",
         {"line 2: 1 field where the heading row has 5: its columns seem separated by commas, the heading row's by "
          "semicolons."}},
        {"mac,mode,address,netmask,gateway,,\n00-1A-2B-3C-4D-01,dhcp,,,,x,\n00-1A-2B-3C-4D-02,dhcp,,\n",
         {"line 2: 7 fields where the heading row has 5.", "line 3: 4 fields where the heading row has 5."}},
        // Only the spaces around a value go: one inside is still refused, and
        // a mode left empty is missing.
        {Heading + "00-1A-2B-3C-4D-01,static,10.77.1." + nbsp + "50,255.255.255.0,0.0.0.0\n"
                   "00-1A-2B-3C-4D-02," + nbsp + ",,,\n",
         {"line 2: The address '10.77.1." + nbsp + "50' is not a dotted-decimal IPv4 address (10.1.2.3).",
          "line 3: The mode is missing; it is dhcp or static."}},
        // Lines are counted alike whatever ends them, also inside quotes.
        {"mac,mode,address,netmask,gateway\r\"x\ry\",dhcp,,,\r\n00-1A-2B-3C-4D-01,dhcp,x,,\r",
         {"line 2: The MAC address 'x\\x0dy' is not six pairs of hexadecimal digits (00-1A-2B-3C-4D-5E).",
          "line 4: The dhcp mode takes no address, netmask or gateway: the device keeps its own."}},
        // UTF-16 that is broken, or has no mark to say so.
        {Utf16(u"mac,mode,address,netmask,gateway\n", false) + std::string(1, '\0'),
         {"The plan is UTF-16 text (by its byte order mark) but ends in half a character."}},
        {Utf16(u"mac,mode,address,netmask,gateway\r\n00-1A-2B-3C-4D-01,\xD800" u"dhcp,,,\r\n", true),
         {"line 2: A broken UTF-16 character (half of a surrogate pair)."}},
        {Utf16(u"mac,mode,address,netmask,gateway\n", false).substr(2),
         {"The plan looks like UTF-16 text without a byte order mark; save it as UTF-8, or as UTF-16 with its "
          "mark."}},
    };
    for (const auto& c : cases) {
        const Plan plan = ReadPlan(c.text);
        EXPECT_EQ(plan.problems, c.problems) << c.text;
    }
}

// Settings read from devices, written as plan rows, read back as the plan
// that puts them back: static rows with their three values, dhcp rows with
// none (a dhcp device keeps its own addresses).
TEST(PlanTextTest, RowsOfPresentSettingsReadBackAsTheSamePlan)
{
    // PlanRowText returns an optional, which is dereferenced here because both settings hold
    // proper dotted addresses. The first argument of NetworkConfigOf picks the mode: 0 comes out
    // as static and 1 as dhcp.
    const std::string text =
        PlanHeading() + *PlanRowText("00-1A-2B-3C-4D-01", NetworkConfigOf(0, Ip("10.1.2.3"), Ip("255.255.0.0"), 0)) +
        *PlanRowText("00-1A-2B-3C-4D-02", NetworkConfigOf(1, Ip("10.1.2.4"), Ip("255.255.255.0"), Ip("10.1.2.1")));
    EXPECT_EQ(text, "mac,mode,address,netmask,gateway\r\n"
                    "00-1A-2B-3C-4D-01,static,10.1.2.3,255.255.0.0,0.0.0.0\r\n"
                    "00-1A-2B-3C-4D-02,dhcp,,,\r\n");
    const Plan plan = ReadPlan(text);
    ASSERT_EQ(plan.problems, std::vector<std::string>{});
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_FALSE(plan.rows[0].change.dhcp);
    EXPECT_EQ(plan.rows[0].change.address, Ip("10.1.2.3"));
    EXPECT_EQ(plan.rows[0].change.netmask, Ip("255.255.0.0"));
    // The gateway must be present and zero; a missing one would not equal 0u.
    EXPECT_EQ(plan.rows[0].change.gateway, 0u);
    EXPECT_TRUE(plan.rows[1].change.dhcp);
}

// Settings a device returns that are not dotted addresses never become a
// row as they are; the dhcp row takes none of them, so it is always written.
TEST(PlanTextTest, SettingsThatAreNotDottedAddressesAreNoRow)
{
    struct Case {
        NetworkConfig config;
        const char* refusal;  // "" when the settings are a row
    };
    const Case cases[] = {
        {ConfigTexts(0, "10.1.2.3", "255.255.255.0", "=1+2"),
         "its gateway '=1+2' is not an IPv4 address in dotted form"},
        {ConfigTexts(0, "@SUM(1)", "255.255.255.0", ""),
         "its address '@SUM(1)' and gateway (no text) are not IPv4 addresses in dotted form"},
        {ConfigTexts(0, "10.1.2.3", "-1", "10.1.2.1"), "its netmask '-1' is not an IPv4 address in dotted form"},
        {ConfigTexts(0, "10.1.2.3\x1b", "255.255.255.0", "10.1.2.1"),
         "its address '10.1.2.3\\x1b' is not an IPv4 address in dotted form"},
        {ConfigTexts(0, "010.1.2.3", "255.255.255.0", "10.1.2.1"),
         "its address '010.1.2.3' is not an IPv4 address in dotted form"},
        {ConfigTexts(1, "=1+2", "x", ""), ""},
        {ConfigTexts(0, "10.1.2.3", "255.255.255.0", "0.0.0.0"), ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> refusal = PlanRowRefusal(c.config);
        // No refusal compares as "", which matches the cases that expect a row.
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.refusal;
        // The two functions must agree: a row exists exactly when there is no refusal, so a caller
        // that finds no row can ask for the reason.
        EXPECT_EQ(PlanRowText("00-1A-2B-3C-4D-01", c.config).has_value(), !refusal) << c.refusal;
    }
}
