/*
 * Converts between dotted text and the 32-bit network-order value by copying the four octets as
 * bytes, first octet first in memory, so neither direction depends on the host's byte order.
 */
#include "discovery/Ipv4Address.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<uint32_t> ParseDottedText(const char* text)
{
    uint8_t octets[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.')
            return std::nullopt;
        // A lone "0" passes, while "01" is refused.
        if (!IsDigit(*p) || (p[0] == '0' && IsDigit(p[1])))
            return std::nullopt;
        unsigned value = 0;
        for (int digits = 0; IsDigit(*p); ++digits, ++p) {
            value = value * 10 + unsigned(*p - '0');
            // Tested after each digit, so a long run of digits ends the parse before value can
            // overflow.
            if (digits == 3 || value > 255)
                return std::nullopt;
        }
        octets[i] = static_cast<uint8_t>(value);
    }
    if (*p != '\0')
        return std::nullopt;
    uint32_t networkValue;
    std::memcpy(&networkValue, octets, sizeof networkValue);
    return networkValue;
}

uint32_t NetworkValueOf(const char* text) { return ParseDottedText(text).value_or(0); }

std::string DottedText(uint32_t networkValue)
{
    uint8_t o[4];
    std::memcpy(o, &networkValue, sizeof o);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
    return text;
}
