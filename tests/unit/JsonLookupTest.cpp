/*
 * Loads short JSON answers into a JsonDocument, looks tokens up by key and reads what follows them
 * as a number, a text or a fixed-size field. Load fills the document's tokens and sets tokenCount,
 * which is zero or less when nothing usable was read; Find then goes through the tokens as a flat
 * list, whatever their nesting. It returns a JsonValueRef that points back into the document, so
 * the document has to outlive it. A missing key or an unreadable value gives 0 or an empty text,
 * not an error.
 */
#include "config/JsonDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A document loaded from one answer, for the lookups below.
class JsonLookup : public testing::Test {
protected:
    // The document is a fixture member, so the returned reference stays usable after this function
    // ends.
    JsonValueRef Load(const char* answer, const char* key)
    {
        doc.Load(answer);
        return doc.Find(key);
    }

    JsonDocument doc;
};

TEST_F(JsonLookup, ReadsATypicalConfigAnswer)
{
    doc.Load(R"({"jsonrpc":"2.0","result":{"inet_ipmode":1,"inet_address":"192.168.1.20",)"
             R"("inet_netmask":"255.255.255.0","inet_gateway":"192.168.1.1"},"id":4858})");
    // The outer object, two tokens each for jsonrpc, result and id, and eight for the four
    // settings: 1 + 6 + 8 = 15. The inner keys are found without naming "result".
    ASSERT_EQ(doc.tokenCount, 15);
    EXPECT_EQ(doc.Find("inet_ipmode").ToInt(), 1);
    EXPECT_EQ(doc.Find("inet_address").ToText(), "192.168.1.20");
    EXPECT_EQ(doc.Find("inet_netmask").ToText(), "255.255.255.0");
    EXPECT_EQ(doc.Find("inet_gateway").ToText(), "192.168.1.1");
    EXPECT_EQ(doc.Find("id").ToInt(), 4858);
    EXPECT_EQ(doc.Find("jsonrpc").ToText(), "2.0");
    EXPECT_TRUE(doc.Find("error").IsEmpty());
}

TEST_F(JsonLookup, KeyAsLastTokenIsFoundWithoutValue)
{
    // Three tokens: the object, "result" and "error". Nothing follows "error", so the reference is
    // not empty, as the key was found, but its value is null.
    const JsonValueRef ref = Load("{result:error}", "error");
    EXPECT_FALSE(ref.IsEmpty());
    EXPECT_EQ(ref.Document(), &doc);
    EXPECT_EQ(ref.Value(), nullptr);
    EXPECT_EQ(ref.ToInt(), 0);
    EXPECT_EQ(ref.ToText(), "");
    EXPECT_EQ(doc.Find("result").ToText(), "error");
}

// Values are not told apart from keys: the first token with the key's bytes
// wins, and the token after it is the result.
TEST_F(JsonLookup, FirstMatchingTokenWinsEvenAsAValue)
{
    // The tokens are 0 the object, 1 a, 2 b (a's value), 3 b (the key) and 4 the 5. The search
    // stops at token 2, so the result is token 3 and the 5 is never reached.
    const JsonValueRef ref = Load("{a:b,b:5}", "b");
    EXPECT_EQ(ref.Value(), &doc.tokens[3]);
    EXPECT_EQ(ref.ToText(), "b");
    EXPECT_EQ(ref.ToInt(), 0);
}

TEST_F(JsonLookup, ComparesRawBytesExactly)
{
    doc.Load(R"({"error":1,"\u0063ode":2})");
    ASSERT_EQ(doc.tokenCount, 5);
    EXPECT_EQ(doc.Find("error").ToInt(), 1);
    for (const char* key : {"Error", "erro", "error ", "code", ""})
        EXPECT_TRUE(doc.Find(key).IsEmpty()) << '"' << key << '"';
    EXPECT_EQ(doc.Find("\\u0063ode").ToInt(), 2);
}

// IsEmpty tells whether the key was found, not whether its value can be read, so a caller cannot
// use it to rule out an object or array.
TEST_F(JsonLookup, ObjectAndArrayValuesArePresentButReadAsNothing)
{
    doc.Load("{a:{b:7},c:[1,2]}");
    for (const char* key : {"a", "c"}) {
        const JsonValueRef ref = doc.Find(key);
        EXPECT_FALSE(ref.IsEmpty()) << key;
        EXPECT_EQ(ref.ToInt(), 0) << key;
        EXPECT_EQ(ref.ToText(), "") << key;
    }
    EXPECT_EQ(doc.Find("b").ToInt(), 7);
}

TEST_F(JsonLookup, StringValueKeepsEscapesAsWritten)
{
    EXPECT_EQ(Load(R"({"p":"a\"b\u00e9"})", "p").ToText(), R"(a\"b\u00e9)");
}

TEST_F(JsonLookup, NothingIsFoundWithoutTokens)
{
    EXPECT_TRUE(doc.Find("a").IsEmpty());  // never loaded
    // Each of these but the empty one holds the key "a", yet an answer that fails to parse must
    // not give up a part of its contents.
    const char* failing[] = {"", "{a:1]", "{a:1", "[a:1}", "{\"a\":\"1", "a:\x01"};
    for (const char* answer : failing) {
        const JsonValueRef ref = Load(answer, "a");
        EXPECT_LE(doc.tokenCount, 0) << answer;
        EXPECT_TRUE(ref.IsEmpty()) << answer;
        EXPECT_EQ(ref.ToInt(), 0) << answer;
        EXPECT_EQ(ref.ToText(), "") << answer;
    }
}

TEST_F(JsonLookup, NothingIsFoundWhenOutOfTokens)
{
    std::string answer = "{a:[";
    for (int i = 0; i < 70; ++i)
        answer += "1,";
    answer += "]}";
    doc.Load(answer.c_str());
    // The object, a, the array and 70 elements make 73 tokens, more than the document holds.
    // tokenCount then carries the error code instead of a count, and even the key at the very
    // start is not found.
    ASSERT_EQ(doc.tokenCount, static_cast<int32_t>(JsonError::OutOfTokens));
    EXPECT_TRUE(doc.Find("a").IsEmpty());
    EXPECT_TRUE(doc.Find("1").IsEmpty());
}

TEST(JsonValueRef, EmptyReferenceReadsAsNothing)
{
    const JsonValueRef ref;
    EXPECT_TRUE(ref.IsEmpty());
    EXPECT_EQ(ref.ToInt(), 0);
    EXPECT_EQ(ref.ToText(), "");
    char field[16];
    // The filling shows that CopyText itself writes the terminator: a caller's field becomes an
    // empty text even without a document.
    std::memset(field, 'X', sizeof field);
    ref.CopyText(field, sizeof field);
    EXPECT_EQ(field[0], '\0');
}

struct IntCase {
    const char* answer;
    int32_t value;
};

// GoogleTest finds this overload by the argument's type and names the case by its answer.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.answer; }

class JsonToInt : public testing::TestWithParam<IntCase> {};

TEST_P(JsonToInt, ReadsLikeStrtolSaturatedTo32Bits)
{
    JsonDocument doc;
    doc.Load(GetParam().answer);
    // Many cases expect 0, which a failed load would give as well, so the load is checked first.
    ASSERT_GT(doc.tokenCount, 0);
    EXPECT_EQ(doc.Find("v").ToInt(), GetParam().value);
}

// Reading skips leading white space, takes one sign directly before the digits and stops at the
// first other character: 3.9 gives 3, 0x1A gives 0 and "- 5" gives 0. Values out of range stick to
// the nearest limit, so 2147483648 gives 2147483647, and so do numbers too long for 64 bits.
const IntCase IntCases[] = {
    {"{v:12abc}", 12},
    {"{v:\" -7\"}", -7},
    {"{v:\"\t\n\v\f\r +8\"}", 8},
    {"{v:true}", 0},
    {"{v:\"\"}", 0},
    {"{v:-}", 0},
    {"{v:\"- 5\"}", 0},
    {"{v:--5}", 0},
    {"{v:0x1A}", 0},
    {"{v:007}", 7},
    {"{v:-0}", 0},
    {"{v:3.9}", 3},
    {"{v:2147483647}", INT32_MAX},
    {"{v:2147483648}", INT32_MAX},
    {"{v:99999999999999999999999}", INT32_MAX},
    {"{v:-2147483648}", INT32_MIN},
    {"{v:-2147483649}", INT32_MIN},
    {"{v:-99999999999999999999999}", INT32_MIN},
};
INSTANTIATE_TEST_SUITE_P(JsonValues, JsonToInt, testing::ValuesIn(IntCases));

struct CopyCase {
    const char* answer;
    const char* field;  // what the 16-byte field holds afterwards
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.answer; }

class JsonCopyText : public testing::TestWithParam<CopyCase> {};

TEST_P(JsonCopyText, KeepsWholeTextOrNothing)
{
    JsonDocument doc;
    doc.Load(GetParam().answer);
    char field[16];
    std::memset(field, 'X', sizeof field);
    doc.Find("v").CopyText(field, sizeof field);
    // The terminator is looked for within the 16 bytes first, as EXPECT_STREQ would read past a
    // field without one.
    const void* terminator = std::memchr(field, 0, sizeof field);
    ASSERT_NE(terminator, nullptr);
    EXPECT_STREQ(field, GetParam().field);
}

// A 16-byte field takes 15 characters and the zero. One more gives an empty text, because a
// shortened address could pass for another valid one.
const CopyCase CopyCases[] = {
    {R"({"v":"255.255.255.255"})", "255.255.255.255"},  // 15 characters
    {R"({"v":"255.255.255.2550"})", ""},                // 16 characters
    {R"({"v":""})", ""},
    {"{v:42}", "42"},
    {"{v:[42]}", ""},
    {"{w:42}", ""},
};
INSTANTIATE_TEST_SUITE_P(JsonFields, JsonCopyText, testing::ValuesIn(CopyCases));

TEST(JsonValueRef, CopyTextLeavesTheFieldsTailUntouched)
{
    JsonDocument doc;
    doc.Load("{v:ab}");
    char field[8];
    std::memset(field, 'X', sizeof field);
    doc.Find("v").CopyText(field, sizeof field);
    // Three bytes are written, a, b and the zero; the other five keep their X. The explicit length
    // 8 keeps the zero inside the expected string.
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0XXXXX", 8));
}

}  // namespace
