// Text forms of the values that devsim reads from its command line and
// device descriptions, and writes into its record: numbers, IPv4 addresses,
// MAC addresses, hex and percent-encoded bytes. Pure functions, no sockets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// Decimal, or hexadecimal with a 0x/0X prefix; nothing else (no sign, no
// spaces). Empty when the text is not such a number or exceeds maxValue.
std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t maxValue);

// Dotted decimal "a.b.c.d" with four parts 0..255 and no leading sign.
// The result has the first octet in the most significant byte.
std::optional<uint32_t> ParseIPv4(std::string_view text);
std::string FormatIPv4(uint32_t hostOrder);
// 24 for 255.255.255.0; empty for a mask whose one bits are not contiguous.
std::optional<int> PrefixLength(uint32_t maskHostOrder);

// An even number of hex digits, either case, to bytes.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);
std::string FormatHex(const uint8_t* data, size_t count);
inline std::string FormatHex(const std::vector<uint8_t>& bytes) { return FormatHex(bytes.data(), bytes.size()); }
inline std::string FormatHex(std::string_view text)
{
    return FormatHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// "%XX" becomes the byte 0xXX; every other character stands for itself.
// Empty when a '%' is not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

// Six two-digit hex numbers separated by '-' or ':'.
std::optional<std::vector<uint8_t>> ParseMac(std::string_view text);
// "00-1A-2B-3C-4D-5E", upper case.
std::string FormatMac(const uint8_t* mac);

// JSON string literal for 8-bit text: quotes, backslashes and control
// characters escaped; bytes >= 0x7F kept as they are, or escaped as \u00XX
// with escapeNonAscii (for records that must stay pure ASCII).
std::string JsonQuote(std::string_view text, bool escapeNonAscii = false);

}  // namespace devsim
