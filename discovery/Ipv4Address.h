// IPv4 addresses as the program holds them (32-bit values in network byte
// order, as the socket layer gives them) and as it writes them (dotted
// decimal text). The one place both directions are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The network-order value of a dotted-decimal IPv4 text ("192.168.1.20": four
// decimal numbers 0 to 255, no sign, no leading zeros, nothing else); nothing
// for any other text. Unlike NetworkValueOf, it tells 0.0.0.0 from bad text.
std::optional<uint32_t> ParseDottedText(const char* text);

// ParseDottedText's value, 0 for any other text.
uint32_t NetworkValueOf(const char* text);
// The dotted-decimal text of a network-order value.
std::string DottedText(uint32_t networkValue);
