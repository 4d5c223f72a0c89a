/*
 * Checks the conversion of device text from several code pages to UTF-8, and its escaping for
 * display. Single-byte pages are tested with chosen characters and then with their whole upper
 * half, while UTF-8 input is tested with valid and broken sequences. The helpers use DecodeToUtf8
 * itself to judge validity, so the tables of exact bytes are what anchors the results.
 */
#include "engine/CodePages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every byte from 0x80 to 0xFF, for the tables.
std::string UpperHalf()
{
    std::string bytes;
    // The counter is an int because an 8-bit one could never exceed 0xFF, and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

bool IsValidUtf8(const std::string& text)
{
    // Decoding valid UTF-8 as UTF-8 changes nothing.
    return DecodeToUtf8(text, Utf8CodePage) == text;
}

// Counts the bytes that are not continuation bytes (10xxxxxx): é is C3 A9, of which only C3
// counts, giving 1. The result is meaningful for valid UTF-8 only.
std::size_t CodePoints(const std::string& utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

TEST(CodePagesTest, SupportedCodePages)
{
    for (unsigned page : {1252u, 1250u, 1251u, 437u, 850u, 866u, 28591u, 65001u})
        EXPECT_TRUE(IsSupportedCodePage(page)) << page;
    for (unsigned page : {0u, 1u, 1253u, 932u, 65000u, 20127u})
        EXPECT_FALSE(IsSupportedCodePage(page)) << page;
}

TEST(CodePagesTest, SingleByteCharacters)
{
    struct Case {
        unsigned page;
        const char* bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {1252, "Caf\xE9 \x80 \x9F", "Café € Ÿ"},
        {1252, "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: kept
        {1250, "\x8A\xB9\xE8", "Šąč"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8", "Привет Ёё"},
        {437, "\xB0\xC9\xE1\x9B", "░╔ß¢"},
        {850, "\x9B\xD5\xB5", "øıÁ"},
        {866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1", "Привет Ёё"},
        {28591, "\xA9\xFF\x80", "©ÿ\xC2\x80"},
        {1252, "plain ASCII\x1b[31m", "plain ASCII\x1b[31m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeToUtf8(c.bytes, c.page), c.utf8) << c.page << " " << c.bytes;
}

TEST(CodePagesTest, EveryByteOfEveryCodePageGivesOneValidCharacter)
{
    for (unsigned page : {1252u, 1250u, 1251u, 437u, 850u, 866u, 28591u}) {
        const std::string utf8 = DecodeToUtf8(UpperHalf(), page);
        EXPECT_TRUE(IsValidUtf8(utf8)) << page;
        // 128 input bytes must give 128 characters, so no byte may be dropped or expanded into
        // several.
        EXPECT_EQ(CodePoints(utf8), 128u) << page;
        EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << page;  // no U+FFFD
    }
}

TEST(CodePagesTest, Utf8KeepsValidSequencesAndReplacesEachBadPart)
{
    struct Case {
        const char* bytes;
        const char* utf8;
    };
    // The number of U+FFFD matters: a valid start that is cut off, such as E2 82 before A, gives
    // one, while E0 80 AF gives three because 80 cannot follow E0 and each byte then fails by
    // itself.
    const Case cases[] = {
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "Grüß € 😀"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a\xC3", "a\xEF\xBF\xBD"},                                  // cut short at the end
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},                        // one U+FFFD for the started sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\x80", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeToUtf8(c.bytes, Utf8CodePage), c.utf8) << c.bytes;
    const std::string all = DecodeToUtf8(UpperHalf(), Utf8CodePage);
    EXPECT_TRUE(IsValidUtf8(all));
}

TEST(CodePagesTest, DescriptionEndsAtItsFirstZeroOrAfterSixtyFourBytes)
{
    DeviceInfo info = {};
    // The 13 bytes are "Pump ", E9, the zero and "hidden"; an explicit length is needed because a
    // string copy would stop at the zero.
    std::memcpy(info.description, "Pump \xE9\0hidden", 13);
    EXPECT_EQ(DescriptionUtf8(info, 1252), "Pump é");
    // Now the field holds no zero at all, so reading must stop at its size.
    std::memset(info.description, 'x', sizeof info.description);
    EXPECT_EQ(DescriptionUtf8(info, 1252), std::string(64, 'x'));
}

TEST(CodePagesTest, ControlCharactersAreEscapedForTheTerminal)
{
    struct Case {
        const char* utf8;
        const char* shown;
    };
    // A backslash is doubled so that real text cannot be mistaken for an escape. Invisible
    // direction marks such as U+202E are escaped too, since they could reorder what the terminal
    // shows. Some literals are split because a hex escape would otherwise swallow the digits after
    // it.
    const Case cases[] = {
        {"plain text é €", "plain text é €"},
        {"\x1b[2J", "\\x1b[2J"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7F", "del\\x7f"},
        {"c1 \xC2\x9B" "1m", "c1 \\x9b1m"},
        {"rtl \xE2\x80\xAE" "cod.exe \xE2\x81\xA6!\xE2\x81\xA9", "rtl \\u202ecod.exe \\u2066!\\u2069"},
        {"=1+2", "=1+2"},
        {"bad \xFF", "bad \xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeControls(c.utf8), c.shown) << c.utf8;
}
