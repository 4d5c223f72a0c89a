/*
 * Pins how text becomes CSV: a field is quoted for a comma, a quote, a CR or an LF, inner quotes
 * are doubled, and even an empty record yields its CRLF.
 */
#include "engine/CsvWriter.h"

#include <gtest/gtest.h>

TEST(CsvWriterTest, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "plain"}, {"", ""}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""}, {" spaced ", " spaced "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(CsvWriterTest, RecordsEndInCrLf)
{
    EXPECT_EQ(CsvRecordText({"a", "b,c", ""}), "a,\"b,c\",\r\n");
    EXPECT_EQ(CsvRecordText({}), "\r\n");
}
