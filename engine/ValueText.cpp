/*
 * Converts between the user's texts and values, strictly: a parser takes the whole text or returns
 * nothing, with no trimming of spaces. ParseSeconds and SecondsText work in whole milliseconds,
 * without floating point, so a value written by one reads back the same in the other.
 */
#include "engine/ValueText.h"

#include "engine/CodePages.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <cctype>

namespace {

// Seconds are given in milliseconds at most this long: a day.
constexpr unsigned MaxMilliseconds = 86400u * 1000u;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Quoted(const std::string& text) { return "'" + EscapeControls(DecodeToUtf8(text, Utf8CodePage)) + "'"; }

std::string Lowered(std::string text)
{
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<unsigned> ParseSeconds(const std::string& text)
{
    // Whole seconds, then at most three digits of fraction counted exactly;
    // further digits only round.
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // ".5" is accepted, but "." and "3." are not. Five digits are enough for 86400 and keep the
    // sum small.
    if ((whole.empty() && fraction.empty()) || whole.size() > 5 || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    unsigned long long ms = 0;
    for (char c : whole) {
        if (!IsDigit(c))
            return std::nullopt;
        ms = ms * 10 + unsigned(c - '0');
    }
    ms *= 1000;
    unsigned scale = 100;
    // The scale runs 100, 10, 1, and the fourth digit alone rounds: "2.2505" gives 2000 + 200 + 50
    // + 0 + 1 = 2251. Later digits must still be digits.
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (!IsDigit(c))
            return std::nullopt;
        if (i < 3)
            ms += unsigned(c - '0') * scale;
        else if (i == 3 && c >= '5')
            ++ms;
        scale /= 10;
    }
    // Tested after rounding, so "0.0004" is refused as 0 while "0.0005" gives 1.
    if (ms == 0 || ms > MaxMilliseconds)
        return std::nullopt;
    return static_cast<unsigned>(ms);
}

std::string SecondsText(unsigned ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: 2050 ms gives "1050", then "050", then "05", and so
        // "2.05".
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text;
}

std::optional<unsigned> ParseNumber(const std::string& text, std::size_t maxDigits)
{
    // "0" itself passes. The length limit is what bounds the value, so maxDigits must be small
    // enough for an unsigned.
    if (text.empty() || text.size() > maxDigits || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    return value;
}

std::optional<DeviceTarget> ParseDeviceTarget(const std::string& text)
{
    DeviceTarget target;
    target.ipAddress = ParseDottedText(text.c_str());
    // The MAC form is tried only when the address form fails, so a returned target has exactly one
    // member set.
    if (!target.ipAddress)
        target.macAddress = ParseMacAddress(text);
    if (!target.ipAddress && !target.macAddress)
        return std::nullopt;
    return target;
}
