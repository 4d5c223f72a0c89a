/*
 * Formats the device list's cells and the browser URL by widening ASCII text built by the
 * discovery helpers, and decides which buttons a row change enables.
 */
#include "app/DeviceListRules.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

namespace {

// Copies char by char without decoding, so the input has to be ASCII.
std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::wstring MacAddressText(const DeviceInfo& info) { return Widened(MacAddressAscii(info)); }

std::wstring SerialNumberText(const DeviceInfo& info) { return Widened(SerialNumberAscii(info)); }

std::wstring VersionText(const DeviceInfo& info) { return Widened(VersionAscii(info)); }

std::wstring AddressText(uint32_t ipAddress) { return Widened(DottedText(ipAddress)); }

std::wstring DeviceUrl(uint32_t ipAddress) { return L"http://" + AddressText(ipAddress) + L"/"; }

DeviceButtons ButtonsAfterStateChange(bool rowSelected, uint32_t version)
{
    return {true, rowSelected && IsConfigurable(version)};
}
