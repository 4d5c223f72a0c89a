#include "app/DeviceListRules.h"

#include "discovery/Ipv4Address.h"

#include <cstring>
#include <cwchar>

namespace {

template <class... Args>
std::wstring Format(const wchar_t* format, Args... args)
{
    wchar_t text[256];
    std::swprintf(text, sizeof text / sizeof text[0], format, args...);
    return text;
}

}  // namespace

bool IsSameDevice(const DeviceInfo& a, const DeviceInfo& b)
{
    return std::memcmp(a.macAddress, b.macAddress, sizeof a.macAddress) == 0;
}

std::wstring MacAddressText(const DeviceInfo& info)
{
    const uint8_t* m = info.macAddress;
    return Format(L"%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

std::wstring SerialNumberText(const DeviceInfo& info) { return Format(L"%08X", unsigned(info.serialNumber)); }

std::wstring VersionText(const DeviceInfo& info)
{
    if (info.versionFormat == 1)
        return Format(L"%x.%x", unsigned(info.version >> 16), unsigned(info.version & 0xFFFF));
    return Format(L"%d", static_cast<int32_t>(info.version));
}

std::wstring AddressText(uint32_t ipAddress)
{
    const std::string text = DottedText(ipAddress);
    return std::wstring(text.begin(), text.end());
}

std::wstring DeviceUrl(uint32_t ipAddress) { return L"http://" + AddressText(ipAddress) + L"/"; }

DeviceButtons ButtonsAfterStateChange(bool rowSelected, uint32_t version)
{
    return {true, rowSelected && IsConfigurable(version)};
}
