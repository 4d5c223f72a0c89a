// The texts of values as sondar-cli reads and writes them: a user's text
// quoted in a sentence, seconds, small decimal numbers and the DEVICE a
// command acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A user's text in a sentence: in quotes, on one line, as valid UTF-8 with
// its control characters escaped.
std::string Quoted(const std::string& text);

// `text` with its ASCII letters in lower case, for names a user may write in
// any case (a plan's column names, a mode).
std::string Lowered(std::string text);

// Seconds with an optional fraction ("3", "0.5", "2.25") as milliseconds,
// rounded; nothing for other text, for 0, or for more than a day.
std::optional<unsigned> ParseSeconds(const std::string& text);
// Milliseconds as ParseSeconds reads them, with no trailing zero: "3",
// "0.5", "2.25".
std::string SecondsText(unsigned ms);

// A decimal number of at most `maxDigits` digits, no sign, no leading zero.
std::optional<unsigned> ParseNumber(const std::string& text, std::size_t maxDigits);

// DEVICE: an IPv4 address or a MAC address (dashes or colons, any case).
struct DeviceTarget {
    std::optional<uint32_t> ipAddress;     // network order, when given as an address
    std::optional<uint64_t> macAddress;    // MacKey form, when given as a MAC address
};

// DEVICE parsing; nothing for any other text.
std::optional<DeviceTarget> ParseDeviceTarget(const std::string& text);
