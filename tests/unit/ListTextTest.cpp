#include "app/ListText.h"

#include <gtest/gtest.h>

TEST(ListTextTest, HeadingThenRowsTabSeparatedWithCrlf)
{
    const TextRow headings = {L"IP address", L"MAC address", L"Description"};
    const std::vector<TextRow> rows = {
        {L"10.77.1.2", L"00-1A-2B-3C-4D-5E", L"Boiler room"},
        {L"10.77.2.2", L"00-1A-2B-3C-4D-02", L"Caf\u00e9 \u20ac"},
    };
    EXPECT_EQ(TabSeparatedText(headings, rows),
              L"IP address\tMAC address\tDescription\r\n"
              L"10.77.1.2\t00-1A-2B-3C-4D-5E\tBoiler room\r\n"
              L"10.77.2.2\t00-1A-2B-3C-4D-02\tCaf\u00e9 \u20ac\r\n");
}

TEST(ListTextTest, EmptyCellsKeepTheirPlaceAndNoRowsLeaveTheHeading)
{
    EXPECT_EQ(TabSeparatedText({L"a", L"b", L"c"}, {{L"", L"x", L""}}), L"a\tb\tc\r\n\tx\t\r\n");
    EXPECT_EQ(TabSeparatedText({L"a", L"b"}, {}), L"a\tb\r\n");
}

TEST(ListTextTest, TabsAndLineBreaksInsideATextBecomeSpaces)
{
    EXPECT_EQ(TabSeparatedText({L"h"}, {{L"one\ttwo\r\nthree\nfour\rfive"}}),
              L"h\r\none two  three four five\r\n");
}

// A description is the device's own text: it goes through the spreadsheet
// rule (its cases are tested with the rule itself); the other columns are ours.
TEST(ListTextTest, DescriptionsFollowTheSpreadsheetRule)
{
    struct Case {
        const wchar_t* description;
        const wchar_t* cell;
    };
    const Case cases[] = {
        {L"=HYPERLINK(\"http://x\",\"y\")", L"'=HYPERLINK(\"http://x\",\"y\")"},
        {L"Pump\tnorth", L"Pump\\x09north"},
        {L"Caf\u00e9 \u20ac", L"Caf\u00e9 \u20ac"},
        {L"", L""},
    };
    const TextRow headings = {L"IP address", L"Description"};
    for (const Case& c : cases) {
        EXPECT_EQ(TabSeparatedText(headings, {{L"10.77.1.2", c.description}}, {false, true}),
                  std::wstring(L"IP address\tDescription\r\n10.77.1.2\t") + c.cell + L"\r\n");
    }
    // Without the mark a cell is ours and stays as it is but for tabs and
    // line breaks; the headings are ours too.
    EXPECT_EQ(TabSeparatedText({L"=h"}, {{L"=1+2\t"}}, {true}), L"=h\r\n'=1+2\\x09\r\n");
    EXPECT_EQ(TabSeparatedText({L"h"}, {{L"=1+2\t"}}, {false}), L"h\r\n=1+2 \r\n");
}
