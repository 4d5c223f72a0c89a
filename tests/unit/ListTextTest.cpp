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
