#include "app/DeviceListRules.h"

#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"

#include <cstdio>

namespace {

template <class... Args>
std::string Format(const char* format, Args... args)
{
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::string MacAddressAscii(const DeviceInfo& info) { return MacKeyAscii(MacKey(info.macAddress)); }

std::string MacKeyAscii(uint64_t mac)
{
    const auto byte = [mac](int i) { return unsigned(mac >> (40 - 8 * i)) & 0xFFu; };
    return Format("%02X-%02X-%02X-%02X-%02X-%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
}

std::wstring MacAddressText(const DeviceInfo& info) { return Widened(MacAddressAscii(info)); }

std::string SerialNumberAscii(const DeviceInfo& info) { return Format("%08X", unsigned(info.serialNumber)); }

std::wstring SerialNumberText(const DeviceInfo& info) { return Widened(SerialNumberAscii(info)); }

std::string VersionAscii(const DeviceInfo& info)
{
    if (info.versionFormat == 1)
        return Format("%x.%x", unsigned(info.version >> 16), unsigned(info.version & 0xFFFF));
    return Format("%d", static_cast<int32_t>(info.version));
}

std::wstring VersionText(const DeviceInfo& info) { return Widened(VersionAscii(info)); }

std::wstring AddressText(uint32_t ipAddress) { return Widened(DottedText(ipAddress)); }

std::wstring DeviceUrl(uint32_t ipAddress) { return L"http://" + AddressText(ipAddress) + L"/"; }

DeviceButtons ButtonsAfterStateChange(bool rowSelected, uint32_t version)
{
    return {true, rowSelected && IsConfigurable(version)};
}
