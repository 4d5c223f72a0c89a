/*
 * Turns the device record's values into text and parses MAC addresses back from it. The MAC
 * functions meet in one 48-bit number with the first byte on top: MacKeyAscii is the one place
 * that writes it as text, and the single-address, list and sentence forms go through it.
 */
#include "discovery/DeviceRecordText.h"

#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"

#include <cctype>
#include <cstdio>

namespace {

// Text beyond 63 characters would be cut off, so this suits only short, bounded formats.
template <class... Args>
std::string Format(const char* format, Args... args)
{
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

uint64_t MacKeyOf(const MacAddress& mac)
{
    uint64_t key = 0;
    for (uint8_t byte : mac)
        key = key << 8 | byte;
    return key;
}

MacAddress MacAddressOf(uint64_t macKey)
{
    MacAddress mac;
    // The shift runs from 40 for the first byte down to 0 for the sixth, undoing the order in
    // which MacKeyOf packs them.
    for (std::size_t i = 0; i < mac.size(); ++i)
        mac[i] = static_cast<uint8_t>(macKey >> (40 - 8 * i));
    return mac;
}

std::string MacAddressAscii(const DeviceInfo& info) { return MacKeyAscii(MacKey(info.macAddress)); }

std::string MacKeyAscii(uint64_t mac)
{
    const auto byte = [mac](int i) { return unsigned(mac >> (40 - 8 * i)) & 0xFFu; };
    return Format("%02X-%02X-%02X-%02X-%02X-%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
}

std::optional<uint64_t> ParseMacAddress(const std::string& text)
{
    // Six pairs of hexadecimal digits, all separated by '-' or all by ':'.
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return std::nullopt;
    uint8_t mac[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = i * 3;
        // The third character sets the separator that the other four must match, so
        // "00-1A:2B-3C-4D-5E" is refused.
        if (!IsHexDigit(text[at]) || !IsHexDigit(text[at + 1]) || (i < 5 && text[at + 2] != text[2]))
            return std::nullopt;
        // Both characters are known to be hexadecimal digits here, so stoul has no reason to
        // throw.
        mac[i] = static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16));
    }
    return MacKey(mac);
}

std::string SentenceList(const std::vector<std::string>& items)
{
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The last item gets " and ", those between get a comma; a single item gets neither.
        if (i > 0)
            list += i + 1 == items.size() ? " and " : ", ";
        list += items[i];
    }
    return list;
}

std::string MacListAscii(const std::vector<uint64_t>& macs)
{
    std::vector<std::string> texts;
    for (const uint64_t mac : macs)
        texts.push_back(MacKeyAscii(mac));
    return SentenceList(texts);
}

std::string DeviceWithMacText(uint32_t ipAddress, uint64_t mac)
{
    return "The device " + DottedText(ipAddress) + " (" + MacKeyAscii(mac) + ")";
}

std::string SerialNumberAscii(const DeviceInfo& info) { return Format("%08X", unsigned(info.serialNumber)); }

std::string VersionAscii(const DeviceInfo& info)
{
    // Major is the upper 16 bits, minor the lower: 0x20016 gives "2.16".
    if (info.versionFormat == 1)
        return Format("%x.%x", unsigned(info.version >> 16), unsigned(info.version & 0xFFFF));
    return Format("%d", static_cast<int32_t>(info.version));
}
