#include "discovery/UntrustedText.h"

#include <gtest/gtest.h>

#include <string>

TEST(UntrustedTextTest, ControlAndBidirectionalCharactersAreShownEscaped)
{
    struct Case {
        char32_t c;
        const char* shown;
    };
    const Case cases[] = {
        {U'\0', "\\x00"},     {U'\t', "\\x09"},     {U'\x1b', "\\x1b"},   {U'\x7f', "\\x7f"},
        {U'\x80', "\\x80"},   {U'\x9f', "\\x9f"},   {U'\x202a', "\\u202a"}, {U'\x202e', "\\u202e"},
        {U'\x2066', "\\u2066"}, {U'\x2069', "\\u2069"}, {U'\\', "\\\\"},
        // Shown as they are: text, and the neighbours of each range.
        {U'a', ""}, {U' ', ""}, {U'\xa0', ""}, {U'\x2029', ""}, {U'\x202f', ""}, {U'\x2065', ""},
        {U'\x206a', ""}, {U'\x200f', ""}, {U'\x1F600', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapedCharacter(c.c), c.shown) << static_cast<unsigned>(c.c);
}

// The same table of texts for both kinds of text the rule takes: the
// engine's code points and the window's wide text.
struct FieldCase {
    const char32_t* text;
    const char32_t* field;
};
const FieldCase FieldCases[] = {
    // Formulas, as spreadsheets take them, get one leading quote.
    {U"=HYPERLINK(\"http://x\",\"y\")", U"'=HYPERLINK(\"http://x\",\"y\")"},
    {U"+cmd|' /C calc'!A0", U"'+cmd|' /C calc'!A0"},
    {U"-2+3", U"'-2+3"},
    {U"@SUM(1+1)", U"'@SUM(1+1)"},
    {U"=", U"'="},
    {U"-", U"'-"},
    {U"\t=1+2", U"'\\x09=1+2"},
    {U"\r\n=1", U"'\\x0d\\x0a=1"},
    {U"\n", U"'\\x0a"},
    // Numbers stay numbers.
    {U"-5", U"-5"},
    {U"+1.25", U"+1.25"},
    {U"-.5", U"-.5"},
    // Anything else keeps its start; controls, bidirectional controls and
    // backslashes are escaped wherever they are.
    {U"Pump 1", U"Pump 1"},
    {U"10.77.1.2", U"10.77.1.2"},
    {U"", U""},
    {U" =1+2", U" =1+2"},
    {U"'=1", U"'=1"},
    {U"a=1", U"a=1"},
    {U"ESC\x1b]0;title\x07", U"ESC\\x1b]0;title\\x07"},
    {U"evil\x202e" U"fdp.exe", U"evil\\u202efdp.exe"},
    {U"\x2066" U"x\x2069", U"\\u2066x\\u2069"},
    {U"C:\\temp", U"C:\\\\temp"},
    {U"Caf\xe9 \x20ac \x1F600", U"Caf\xe9 \x20ac \x1F600"},
    {U"-\x202e" U"5", U"'-\\u202e5"},
};

TEST(UntrustedTextTest, SpreadsheetFieldsOfCodePoints)
{
    for (const FieldCase& c : FieldCases)
        EXPECT_EQ(SpreadsheetField(std::u32string(c.text)), std::u32string(c.field));
}

TEST(UntrustedTextTest, SpreadsheetFieldsOfWideText)
{
    for (const FieldCase& c : FieldCases) {
        const std::u32string text = c.text;
        const std::u32string field = c.field;
        EXPECT_EQ(SpreadsheetField(std::wstring(text.begin(), text.end())), std::wstring(field.begin(), field.end()));
    }
    // UTF-16 (the window's text on Windows): a surrogate pair passes as it is.
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(SpreadsheetField(L"=" + pair), L"'=" + pair);
}
