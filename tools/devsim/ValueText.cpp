/*
 * Converts between text and values without keeping any state. The parsers check the whole text and
 * return an empty optional at the first thing that does not fit, so a caller never sees a partial
 * result. Hex, MAC, percent and number parsing share HexDigit, whose -1 marks a character that is
 * no digit.
 */
#include "ValueText.h"

#include <cstdio>

namespace devsim {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t maxValue)
{
    uint32_t base = 10;
    // The prefix counts only when something follows it: a bare "0x" stays decimal and fails at the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        // HexDigit also accepts a to f, so the comparison with base is what rejects them in
        // decimal text.
        if (digit < 0 || static_cast<uint32_t>(digit) >= base) return std::nullopt;
        value = value * base + static_cast<uint32_t>(digit);
        // Checking after each digit keeps value within 32 bits before the next step, so the 64-bit
        // product cannot overflow. With maxValue 255, "256" runs through 2 and 25 and fails at
        // 256.
        if (value > maxValue) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<uint32_t> ParseIPv4(std::string_view text)
{
    uint32_t result = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.');
        const bool last = part == 3;
        // The first three parts need a dot after them and the fourth must have none, which rejects
        // both "1.2.3" and "1.2.3.4.5".
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view digits = last ? text : text.substr(0, dot);
        // Three digits at most keep octet below 1000. Leading zeros are allowed and stay decimal,
        // so "010" is 10.
        if (digits.empty() || digits.size() > 3) return std::nullopt;
        uint32_t octet = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            octet = octet * 10 + static_cast<uint32_t>(c - '0');
        }
        if (octet > 255) return std::nullopt;
        result = (result << 8) | octet;
        if (!last) text.remove_prefix(dot + 1);
    }
    return result;
}

std::string FormatIPv4(uint32_t hostOrder)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF,
                  (hostOrder >> 8) & 0xFF, hostOrder & 0xFF);
    return text;
}

std::optional<int> PrefixLength(uint32_t maskHostOrder)
{
    int length = 0;
    while (length < 32 && (maskHostOrder & (0x80000000u >> length)) != 0) ++length;
    const uint32_t expected = length == 0 ? 0 : 0xFFFFFFFFu << (32 - length);
    if (maskHostOrder != expected) return std::nullopt;
    return length;
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text)
{
    // Empty text passes and gives an empty vector, not a failure.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string FormatHex(const uint8_t* data, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" has them and decodes to 'A', while "%4" is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

std::optional<std::vector<uint8_t>> ParseMac(std::string_view text)
{
    // Six pairs and five separators make 17 characters. The loop steps by three, and the last pair
    // at 15 has no separator to check. '-' and ':' may be mixed.
    if (text.size() != 17) return std::nullopt;
    std::vector<uint8_t> mac;
    for (size_t i = 0; i < 17; i += 3) {
        if (i + 2 < 17 && text[i + 2] != '-' && text[i + 2] != ':') return std::nullopt;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        mac.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return mac;
}

std::string FormatMac(const uint8_t* mac)
{
    // 17 characters and the terminating zero; mac must point to at least six bytes.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

std::string JsonQuote(std::string_view text, bool escapeNonAscii)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Plain char may be signed, so bytes from 0x80 up would compare as negative and be taken
        // for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (byte < 0x20 || (escapeNonAscii && byte >= 0x7F)) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace devsim
