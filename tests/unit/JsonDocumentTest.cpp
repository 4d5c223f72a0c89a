/*
 * Checks the JSON tokenizer behind JsonDocument by comparing token positions, child counts and
 * error results with hand-worked values. Most cases are table rows: a parameterized test loads
 * each row's text into a new document, then compares the result and the token pool. Other tests
 * reuse one document for two loads, or call JsonParse and JsonParseString directly with a parser
 * state and pool of their own, which lets them check the final position too. In the expected
 * tokens, start is inclusive and end exclusive; containers include their brackets, strings leave
 * out their quotes, and a container still open has end -1.
 */
#include "config/JsonDocument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Printing and comparing tokens for the expectations below.
static bool operator==(const JsonToken& a, const JsonToken& b)
{
    // Compares all four fields, so a wrong child count fails a test even when the text range is
    // right. It stays outside the unnamed namespace so that argument-dependent lookup from
    // std::vector and gtest can find it.
    return a.type == b.type && a.start == b.start && a.end == b.end && a.size == b.size;
}

static void PrintTo(const JsonToken& t, std::ostream* os)
{
    *os << "{type " << static_cast<int>(t.type) << ", start " << t.start << ", end " << t.end << ", size "
        << t.size << "}";
}

namespace {

constexpr JsonTokenType Obj = JsonTokenType::Object;
constexpr JsonTokenType Arr = JsonTokenType::Array;
constexpr JsonTokenType Str = JsonTokenType::String;
constexpr JsonTokenType Prim = JsonTokenType::Primitive;

// The errors are cast to int32_t because one number, tokenCount or a parse function's return
// value, carries either a success result or an error.
constexpr int32_t OutOfTokens = static_cast<int32_t>(JsonError::OutOfTokens);
constexpr int32_t InvalidCharacter = static_cast<int32_t>(JsonError::InvalidCharacter);
constexpr int32_t Incomplete = static_cast<int32_t>(JsonError::Incomplete);

// Copies the first count slots whatever tokenCount says, so tests can also look at slots after a
// failed load or above the current count. The count must not exceed JsonTokenPoolSize.
std::vector<JsonToken> Pool(const JsonDocument& doc, size_t count)
{
    return std::vector<JsonToken>(doc.tokens, doc.tokens + count);
}

std::string Repeat(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

struct ParseCase {
    // Also becomes the suffix of the generated test name, so it must be unique within its table
    // and hold only letters, digits or underscores.
    const char* name;
    std::string text;
    // Number of tokens on success, otherwise one of the error values above.
    int32_t result;
    // The tokens taken, in pool order; on an error, those taken before it.
    std::vector<JsonToken> tokens;
};

// Without this overload gtest would print a case as raw bytes in its messages.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class JsonParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonParseTable, GivesResultAndTokens)
{
    const ParseCase& c = GetParam();
    JsonDocument doc;
    // Each case starts from a new, zeroed document; the check for untouched slots below depends on
    // that.
    doc.Load(c.text.c_str());
    EXPECT_EQ(doc.tokenCount, c.result);
    EXPECT_EQ(Pool(doc, c.tokens.size()), c.tokens);
    // Every slot past the ones taken is still untouched.
    for (size_t i = c.tokens.size(); i < JsonTokenPoolSize; ++i)
        EXPECT_EQ(doc.tokens[i], (JsonToken{JsonTokenType::Undefined, 0, 0, 0})) << "slot " << i;
}

// A key's size counts its value, and an object's size counts its keys. In "{a:1,b:[2,3]}" the
// object has size 2, each key 1, and the array 2 for its elements. A value that fails is not
// counted: in HighByteAsValue the key keeps size 0, while the object has already counted the key.
const ParseCase Structure[] = {
    {"Empty", "", 0, {}},
    {"EmptyObject", "{}", 1, {{Obj, 0, 2, 0}}},
    {"Unquoted", "{a:1,b:[2,3]}", 7,
     {{Obj, 0, 13, 2}, {Prim, 1, 2, 1}, {Prim, 3, 4, 0}, {Prim, 5, 6, 1}, {Arr, 7, 12, 2}, {Prim, 8, 9, 0},
      {Prim, 10, 11, 0}}},
    {"Quoted", R"({"a":1,"b":[2,3]})", 7,
     {{Obj, 0, 17, 2}, {Str, 2, 3, 1}, {Prim, 5, 6, 0}, {Str, 8, 9, 1}, {Arr, 11, 16, 2}, {Prim, 12, 13, 0},
      {Prim, 14, 15, 0}}},
    {"NestedObjectReturnsToOuter", "{a:{b:1},c:2}", 7,
     {{Obj, 0, 13, 2}, {Prim, 1, 2, 1}, {Obj, 3, 8, 1}, {Prim, 4, 5, 1}, {Prim, 6, 7, 0}, {Prim, 9, 10, 1},
      {Prim, 11, 12, 0}}},
    {"TwoLetterKey", "{ip:1}", 3, {{Obj, 0, 6, 1}, {Prim, 1, 3, 1}, {Prim, 4, 5, 0}}},
    // Without a comma the second key is counted under the first key.
    {"MissingComma", "{a:1 b:2}", 5,
     {{Obj, 0, 9, 1}, {Prim, 1, 2, 2}, {Prim, 3, 4, 0}, {Prim, 5, 6, 1}, {Prim, 7, 8, 0}}},
    {"TwoTopLevelValues", "1 2", 2, {{Prim, 0, 1, 0}, {Prim, 2, 3, 0}}},
    {"QuoteAndBracketInsidePrimitive", "ab\"d{", 1, {{Prim, 0, 5, 0}}},
    {"WhiteSpace", " \t\r\n{ }\n", 1, {{Obj, 4, 7, 0}}},
    {"VerticalTabOutsideString", "\v{}", InvalidCharacter, {}},
    {"FormFeedOutsideString", "{}\f", InvalidCharacter, {{Obj, 0, 2, 0}}},
    {"ControlBytesInsideString", "\"a\tb\x01\v\"", 1, {{Str, 1, 6, 0}}},
    {"HighBytesInsideString", "\"caf\xc3\xa9\"", 1, {{Str, 1, 6, 0}}},
    {"HighByteOutsideString", "caf\xc3\xa9", InvalidCharacter, {}},
    {"HighByteAsValue", "{a:\x80}", InvalidCharacter, {{Obj, 0, -1, 1}, {Prim, 1, 2, 0}}},
    {"DeleteByteOutsideString", "[\x7f]", InvalidCharacter, {{Arr, 0, -1, 0}}},
};
INSTANTIATE_TEST_SUITE_P(JsonStructure, JsonParseTable, testing::ValuesIn(Structure),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that ends too early gives Incomplete; a bracket that doesn't match gives InvalidCharacter.
// A mismatched bracket closes nothing, so in "{a:1]" the object keeps end -1, whereas in "[1]]"
// the array was already closed at 3 before the extra bracket failed.
const ParseCase Errors[] = {
    {"OpenObject", "{a:1", Incomplete, {{Obj, 0, -1, 1}, {Prim, 1, 2, 1}, {Prim, 3, 4, 0}}},
    {"UnterminatedString", "{\"a", Incomplete, {{Obj, 0, -1, 0}}},
    {"ObjectClosedAsArray", "{a:1]", InvalidCharacter, {{Obj, 0, -1, 1}, {Prim, 1, 2, 1}, {Prim, 3, 4, 0}}},
    {"LoneClose", "}", InvalidCharacter, {}},
    {"ArrayClosedAsObject", "[}", InvalidCharacter, {{Arr, 0, -1, 0}}},
    {"CloseAfterAllClosed", "[1]]", InvalidCharacter, {{Arr, 0, 3, 1}, {Prim, 1, 2, 0}}},
};
INSTANTIATE_TEST_SUITE_P(JsonErrors, JsonParseTable, testing::ValuesIn(Errors),
                         [](const auto& info) { return std::string(info.param.name); });

// Escapes are checked but not decoded, so token ranges count source bytes: eight two-byte escapes
// span 1 to 17. A quote inside the four hex digits is InvalidCharacter, but text ending there is
// Incomplete.
const ParseCase Escapes[] = {
    {"SimpleEscapes", R"("\"\/\\\b\f\n\r\t")", 1, {{Str, 1, 17, 0}}},
    {"UnicodeKeptAsSixBytes", R"("\u00e9")", 1, {{Str, 1, 7, 0}}},
    {"UnicodeUpperCaseThenText", R"(["\uABCDx",1])", 3, {{Arr, 0, 13, 2}, {Str, 2, 9, 0}, {Prim, 11, 12, 0}}},
    {"UnicodeShortByQuote", R"("\u12")", InvalidCharacter, {}},
    {"UnicodeNotHex", R"("\u00g0")", InvalidCharacter, {}},
    {"UnknownEscape", R"("\x")", InvalidCharacter, {}},
    {"BackslashLastByte", "\"ab\\", Incomplete, {}},
    {"UnicodeCutByEnd", "\"\\u12", Incomplete, {}},
    {"EscapedQuoteDoesNotClose", R"("a\"b")", 1, {{Str, 1, 5, 0}}},
};
INSTANTIATE_TEST_SUITE_P(JsonEscapes, JsonParseTable, testing::ValuesIn(Escapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The pool holds 64 tokens: an array with 63 elements fits, and whatever kind
// of token comes 65th fails.
const std::string Full = "[" + Repeat("1,", 63);
const ParseCase PoolLimits[] = {
    {"SixtyFourTokens", "[" + Repeat("1,", 62) + "1]", 64, {}},
    {"ObjectAsSixtyFifth", Full + "{}]", OutOfTokens, {}},
    {"ArrayAsSixtyFifth", Full + "[]]", OutOfTokens, {}},
    {"StringAsSixtyFifth", Full + "\"s\"]", OutOfTokens, {}},
    {"PrimitiveAsSixtyFifth", Full + "1]", OutOfTokens, {}},
};

// Separate from JsonParseTable because these rows leave their token lists empty, which that test
// would take to mean an untouched pool.
class JsonPoolLimit : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonPoolLimit, FailsOnlyPastTheLastSlot)
{
    const ParseCase& c = GetParam();
    JsonDocument doc;
    doc.Load(c.text.c_str());
    EXPECT_EQ(doc.tokenCount, c.result);
    // All 64 slots were taken: the array (still open on failure) and 63 elements.
    const int32_t arrayEnd = c.result == OutOfTokens ? -1 : 127;
    // The fitting text is 1 + 62 * 2 + 2 = 127 bytes long, hence the array's end. The size is 63
    // in both outcomes because a token that gets no slot is not counted in its parent.
    EXPECT_EQ(doc.tokens[0], (JsonToken{Arr, 0, arrayEnd, 63}));
    // Element n starts at 2n - 1, so the 63rd covers 125 to 126.
    EXPECT_EQ(doc.tokens[63], (JsonToken{Prim, 125, 126, 0}));
}

INSTANTIATE_TEST_SUITE_P(JsonPoolLimits, JsonPoolLimit, testing::ValuesIn(PoolLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDocument, NewDocumentIsAllZero)
{
    JsonDocument doc;
    EXPECT_EQ(doc.text, nullptr);
    EXPECT_EQ(doc.length, 0u);
    EXPECT_EQ(doc.tokenCount, 0);
    for (const JsonToken& token : doc.tokens)
        EXPECT_EQ(token, (JsonToken{JsonTokenType::Undefined, 0, 0, 0}));
}

TEST(JsonDocument, LoadKeepsAZeroTerminatedCopy)
{
    std::string answer = "{a:1}";
    JsonDocument doc;
    doc.Load(answer.c_str());
    // Changes the caller's buffer after loading; a document that only kept the pointer would now
    // show "{b:1}".
    answer[1] = 'b';
    EXPECT_STREQ(doc.text.get(), "{a:1}");
    EXPECT_EQ(doc.length, 5u);
}

TEST(JsonDocument, GoodLoadAfterFailedOne)
{
    JsonDocument doc;
    doc.Load("{a:1]");
    // The second load shows recovery only if the first really failed, with its object left open,
    // so the test stops here otherwise.
    ASSERT_EQ(doc.tokenCount, InvalidCharacter);
    doc.Load("{a:[1]}");
    EXPECT_EQ(doc.tokenCount, 4);
    EXPECT_EQ(Pool(doc, 4),
              (std::vector<JsonToken>{{Obj, 0, 7, 1}, {Prim, 1, 2, 1}, {Arr, 3, 6, 1}, {Prim, 4, 5, 0}}));
}

TEST(JsonDocument, ShorterLoadLeavesOldSlotsAboveTheCount)
{
    JsonDocument doc;
    doc.Load("{a:1,b:2}");
    ASSERT_EQ(doc.tokenCount, 5);
    doc.Load("[7]");
    EXPECT_EQ(doc.tokenCount, 2);
    EXPECT_STREQ(doc.text.get(), "[7]");
    EXPECT_EQ(doc.length, 3u);
    // Slots 0 and 1 are overwritten, while 2 to 4 still describe the earlier text. Their offsets
    // reach past the new three-byte text, so code reading the pool must stop at tokenCount.
    EXPECT_EQ(Pool(doc, 5), (std::vector<JsonToken>{
                                {Arr, 0, 3, 1}, {Prim, 1, 2, 0}, {Prim, 3, 4, 0}, {Prim, 5, 6, 1}, {Prim, 7, 8, 0}}));
}

// Direct calls with a length that reaches past a zero byte: the zero ends the text.
struct RawCase {
    const char* name;
    std::string bytes;  // may hold zero bytes
    int32_t result;
    // Expected final position: the index of the zero byte, except where a string fails.
    uint32_t stopsAt;
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class JsonZeroByte : public testing::TestWithParam<RawCase> {};

TEST_P(JsonZeroByte, EndsTheText)
{
    const RawCase& c = GetParam();
    JsonToken tokens[JsonTokenPoolSize] = {};
    // The first two values are the position and the next free slot.
    JsonParser parser{0, 0, -1};
    EXPECT_EQ(JsonParse(parser, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), tokens), c.result);
    EXPECT_EQ(parser.pos, c.stopsAt);
}

// The explicit lengths keep the bytes after the zero, which construction from the bare literal
// would drop. "12\0" and "3" are separate literals because "\03" would be read as a single octal
// escape.
const RawCase ZeroBytes[] = {
    {"AfterCompleteArray", std::string("[1]\0junk}", 9), 2, 3},
    {"InsideArray", std::string("[1\0]", 4), Incomplete, 2},
    // A failed string puts the position back on its opening quote.
    {"InsideString", std::string("\"ab\0\"", 5), Incomplete, 0},
    {"EndsPrimitive", std::string("12\0" "3", 4), 1, 2},
};
INSTANTIATE_TEST_SUITE_P(JsonZeroBytes, JsonZeroByte, testing::ValuesIn(ZeroBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// JsonParseString on its own: where it leaves the position.
struct StringCase {
    const char* name;
    const char* text;
    // Index of the opening quote, where the position must be when JsonParseString is called.
    uint32_t quoteAt;
    // Zero on success, not a token count, otherwise an error value.
    int32_t result;
    uint32_t posAfter;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonStringScan : public testing::TestWithParam<StringCase> {};

TEST_P(JsonStringScan, LeavesPositionOnClosingQuoteOrOrigin)
{
    const StringCase& c = GetParam();
    JsonToken tokens[JsonTokenPoolSize] = {};
    JsonParser parser{c.quoteAt, 0, -1};
    const uint32_t length = static_cast<uint32_t>(std::char_traits<char>::length(c.text));
    EXPECT_EQ(JsonParseString(parser, c.text, length, tokens), c.result);
    EXPECT_EQ(parser.pos, c.posAfter);
    // A failed string takes no slot, so the next free slot stays 0.
    EXPECT_EQ(parser.nextToken, c.result == 0 ? 1u : 0u);
    if (c.result == 0) {
        // The token begins one past the opening quote and ends at the closing one: for x"ab"y with
        // the quote at 1 it covers 2 to 4.
        const JsonToken expected{Str, static_cast<int32_t>(c.quoteAt) + 1, static_cast<int32_t>(c.posAfter), 0};
        EXPECT_EQ(tokens[0], expected);
    }
}

const StringCase StringScans[] = {
    {"Plain", "x\"ab\"y", 1, 0, 4},
    {"EscapeBeforeClose", R"(:"a\n\u0041")", 1, 0, 11},
    {"Invalid", R"(:"a\q")", 1, InvalidCharacter, 1},
    {"Incomplete", ":\"abc", 1, Incomplete, 1},
};
INSTANTIATE_TEST_SUITE_P(JsonStringScans, JsonStringScan, testing::ValuesIn(StringScans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonParseString, FullPoolLeavesPositionOnOpeningQuote)
{
    JsonToken tokens[JsonTokenPoolSize] = {};
    // Starts with the next free slot already past the end of the pool, so a well-formed string
    // fails only for lack of room. The position must still be back on the quote at 2, and the slot
    // index unchanged.
    JsonParser parser{2, JsonTokenPoolSize, -1};
    EXPECT_EQ(JsonParseString(parser, "[,\"s\"]", 6, tokens), OutOfTokens);
    EXPECT_EQ(parser.pos, 2u);
    EXPECT_EQ(parser.nextToken, JsonTokenPoolSize);
}

}  // namespace
