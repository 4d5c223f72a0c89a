/*
 * Builds JSON as plain text, with strings quoted and escaped, objects chained member by member,
 * and arrays on one line or spread over several. Values passed to Add and to the arrays are put in
 * as they are, so they must already be JSON.
 */
#include "engine/JsonWriter.h"

#include <gtest/gtest.h>

TEST(JsonWriterTest, Strings)
{
    EXPECT_EQ(JsonString("a\"b\\c\n\r\t\x01\x7f/é"), "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u007f/é\"");
    // Lossless: a device's bidirectional controls and upper-half characters
    // stay as they are.
    EXPECT_EQ(JsonString("=1+2 \xE2\x80\xAE \xC2\x9B"), "\"=1+2 \xE2\x80\xAE \xC2\x9B\"");
}

TEST(JsonWriterTest, ObjectsKeepTheirMembersInOrderAndJoinWithoutSpaces)
{
    EXPECT_EQ(JsonObject().Text(), "{}");
    // "42" goes in unquoted through Add, while AddString quotes its value.
    const JsonObject device = JsonObject().AddString("ip", "10.1.2.3").Add("serial", "42").AddBool("ok", false);
    EXPECT_EQ(device.Text(), R"({"ip":"10.1.2.3","serial":42,"ok":false})");
    EXPECT_EQ(JsonObject().AddString("event", "gone").AddMembers(device).Add("n", "null").Text(),
              R"({"event":"gone","ip":"10.1.2.3","serial":42,"ok":false,"n":null})");
    // Merging an empty object must not leave a stray comma, whether it comes first or last.
    EXPECT_EQ(JsonObject().AddMembers(JsonObject()).AddMembers(device).AddMembers(JsonObject()).Text(), device.Text());
    EXPECT_EQ(JsonObject().Add("a\"b", device.Text()).Text(), R"({"a\"b":{"ip":"10.1.2.3","serial":42,"ok":false}})");
}

TEST(JsonWriterTest, ArraysOnOneLineOrOneValuePerLine)
{
    EXPECT_EQ(JsonArray({}), "[]");
    EXPECT_EQ(JsonArray({"1", "\"a\"", "{}"}), "[1,\"a\",{}]");
    EXPECT_EQ(JsonStringArray({}), "[]");
    EXPECT_EQ(JsonStringArray({"line 2: \"x\"", ""}), "[\"line 2: \\\"x\\\"\",\"\"]");
    EXPECT_EQ(JsonArrayText({}), "[]\n");
    EXPECT_EQ(JsonArrayText({"{\"a\":1}"}), "[\n  {\"a\":1}\n]\n");
    EXPECT_EQ(JsonArrayText({"1", "2"}), "[\n  1,\n  2\n]\n");
}
