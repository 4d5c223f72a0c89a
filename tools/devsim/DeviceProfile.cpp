/*
 * Builds a DeviceProfile from one text of key=value words. ParseDeviceProfile splits the text,
 * looks each key up in a table of setters and lets the setter check the value and write it into
 * the profile; the first bad word ends the parse. Defaults that derive from the device's address
 * are filled in after the last word, so keys may come in any order. ProfileLinesOf cuts the text
 * of a devices file into lines, each of which can then be parsed as one profile.
 */
#include "DeviceProfile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "ValueText.h"

namespace devsim {

namespace {

// Carriage return counts as blank, so lines that end in CR LF leave no stray character on the last
// value.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A run of blanks acts as one separator, and blanks at either end give no empty words. The views
// point into text, so they are valid only as long as its characters are.
std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        const size_t begin = i;
        while (i < text.size() && !IsSpace(text[i])) ++i;
        if (i > begin) words.push_back(text.substr(begin, i - begin));
    }
    return words;
}

// Empty parts are dropped: "a,,b," gives a and b, and "," gives nothing. The parts are copied into
// strings because the profile keeps them after the parsed text may be gone.
std::vector<std::string> SplitCommas(std::string_view text)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        if (!part.empty()) parts.emplace_back(part);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

// Each key's setter returns false when the value is not acceptable.
using Setter = std::function<bool(std::string_view, DeviceProfile&)>;

// Makes a setter for an int two levels down: group picks the struct inside DeviceProfile, member
// the field inside that struct. Both bounds are inclusive, so with 4 and 255 the values 3 and 256
// are refused. ParseUnsigned applies the upper bound and the setter the lower one; maxValue must
// fit an int for the cast to keep the number.
template <typename T>
Setter NumberInto(T DeviceProfile::*group, uint32_t minValue, uint32_t maxValue, int T::*member)
{
    return [=](std::string_view value, DeviceProfile& profile) {
        const auto number = ParseUnsigned(value, maxValue);
        if (!number || *number < minValue) return false;
        (profile.*group).*member = static_cast<int>(*number);
        return true;
    };
}

// field returns a reference to the byte to set, so one setter serves bytes in different nested
// structs. The limit of 255 keeps the cast from dropping bits.
Setter ByteInto(uint8_t& (*field)(DeviceProfile&))
{
    return [=](std::string_view value, DeviceProfile& profile) {
        const auto number = ParseUnsigned(value, 255);
        if (!number) return false;
        field(profile) = static_cast<uint8_t>(*number);
        return true;
    };
}

// Accepts exactly "0" or "1"; a value such as "yes" or "01" is an error and is not taken as true.
Setter FlagInto(bool& (*field)(DeviceProfile&))
{
    return [=](std::string_view value, DeviceProfile& profile) {
        if (value != "0" && value != "1") return false;
        field(profile) = value == "1";
        return true;
    };
}

// The address is parsed only to check it. What is stored is the text as given, not the parsed
// number.
Setter AddressInto(std::string NetworkSettings::*member)
{
    return [=](std::string_view value, DeviceProfile& profile) {
        if (!ParseIPv4(value)) return false;
        profile.settings.*member = std::string(value);
        return true;
    };
}

// The same check as AddressInto, but for the restart group. FillAddressDefaults leaves that group
// alone, so an address not given stays empty and replaces nothing at the restart.
Setter RestartAddressInto(std::string RestartBehaviour::*member)
{
    return [=](std::string_view value, DeviceProfile& profile) {
        if (!ParseIPv4(value)) return false;
        profile.restart.*member = std::string(value);
        return true;
    };
}

// The table is built on the first call and shared by later ones. std::less<> lets find() take a
// string_view key without making a std::string of it. A setter must check the whole value before
// it writes, as the caller only learns whether it succeeded. When a key is repeated its setter
// runs again, so for these plain assignments the last value wins.
const std::map<std::string, Setter, std::less<>>& Setters()
{
    static const std::map<std::string, Setter, std::less<>> setters = {
        {"ip",
         [](std::string_view value, DeviceProfile& profile) {
             const auto ip = ParseIPv4(value);
             if (!ip) return false;
             // This sets only the numeric address. The address text in settings follows it later,
             // in FillAddressDefaults, unless the address key was given as well.
             profile.ip = *ip;
             return true;
         }},
        {"format", ByteInto([](DeviceProfile& s) -> uint8_t& { return s.fields.versionFormat; })},
        {"serial", ByteInto([](DeviceProfile& s) -> uint8_t& { return s.fields.serialNumber; })},
        {"aux",
         [](std::string_view value, DeviceProfile& profile) {
             const auto bytes = ParseHex(value);
             // Exactly four bytes, that is eight hex digits, are required, as the copy below
             // writes as many bytes as were parsed.
             if (!bytes || bytes->size() != 4) return false;
             std::copy(bytes->begin(), bytes->end(), profile.fields.aux.begin());
             return true;
         }},
        {"mac",
         [](std::string_view value, DeviceProfile& profile) {
             const auto mac = ParseMac(value);
             if (!mac) return false;
             std::copy(mac->begin(), mac->end(), profile.fields.mac.begin());
             return true;
         }},
        {"version",
         [](std::string_view value, DeviceProfile& profile) {
             const auto number = ParseUnsigned(value, 0xFFFFFFFFu);
             if (!number) return false;
             profile.fields.version = *number;
             return true;
         }},
        {"desc",
         [](std::string_view value, DeviceProfile& profile) {
             const auto text = PercentDecode(value);
             // The size is checked after decoding: "Pump%201" is eight characters long but counts
             // as the six bytes of "Pump 1". Blanks have to be written as %20 because SplitWords
             // would otherwise end the value there.
             if (!text || text->size() > DescriptionSize) return false;
             profile.fields.description = *text;
             return true;
         }},
        {"length", NumberInto(&DeviceProfile::shape, 4, 255, &FrameShape::length)},
        {"lenbyte",
         [](std::string_view value, DeviceProfile& profile) {
             const auto number = ParseUnsigned(value, 255);
             if (!number) return false;
             // Kept apart from shape.length, so setting one leaves the other as it is.
             profile.shape.lengthByte = static_cast<uint8_t>(*number);
             return true;
         }},
        {"fill",
         [](std::string_view value, DeviceProfile& profile) {
             const auto bytes = ParseHex(value);
             if (!bytes) return false;
             profile.shape.fill = *bytes;
             return true;
         }},
        {"extra",
         [](std::string_view value, DeviceProfile& profile) {
             const auto bytes = ParseHex(value);
             if (!bytes) return false;
             profile.shape.extra = *bytes;
             return true;
         }},
        {"badsum", FlagInto([](DeviceProfile& s) -> bool& { return s.shape.badChecksum; })},
        {"start", ByteInto([](DeviceProfile& s) -> uint8_t& { return s.shape.start; })},
        {"command", ByteInto([](DeviceProfile& s) -> uint8_t& { return s.shape.command; })},
        {"silent", FlagInto([](DeviceProfile& s) -> bool& { return s.discovery.silent; })},
        {"broadcast", FlagInto([](DeviceProfile& s) -> bool& { return s.discovery.broadcast; })},
        {"delay", NumberInto(&DeviceProfile::discovery, 0, 600000, &DiscoveryBehaviour::delayMs)},
        {"repeat", NumberInto(&DeviceProfile::discovery, 0, 1000, &DiscoveryBehaviour::repeat)},
        {"ipmode",
         [](std::string_view value, DeviceProfile& profile) {
             if (value != "0" && value != "1") return false;
             profile.settings.ipMode = value == "1" ? 1 : 0;
             return true;
         }},
        {"address", AddressInto(&NetworkSettings::address)},
        {"netmask", AddressInto(&NetworkSettings::netmask)},
        {"gateway", AddressInto(&NetworkSettings::gateway)},
        {"answer",
         [](std::string_view value, DeviceProfile& profile) {
             if (value == "numbers") profile.rpc.ipModeForm = IpModeForm::Numbers;
             else if (value == "quoted") profile.rpc.ipModeForm = IpModeForm::Quoted;
             else return false;
             return true;
         }},
        {"get-extra", FlagInto([](DeviceProfile& s) -> bool& { return s.rpc.extraMembers; })},
        {"get-missing",
         [](std::string_view value, DeviceProfile& profile) {
             profile.rpc.missingMembers = SplitCommas(value);
             // A value made only of commas names no member and is refused.
             return !profile.rpc.missingMembers.empty();
         }},
        {"get-raw",
         [](std::string_view value, DeviceProfile& profile) {
             const auto text = PercentDecode(value);
             if (!text) return false;
             // The flag records that the key was given, so an empty decoded text can still be told
             // apart from no raw answer at all.
             profile.rpc.rawAnswerGiven = true;
             profile.rpc.rawAnswer = *text;
             return true;
         }},
        {"set-error", FlagInto([](DeviceProfile& s) -> bool& { return s.rpc.refuseSet; })},
        {"tcp-fault",
         [](std::string_view value, DeviceProfile& profile) {
             // Like the outer table, this is built once, on first use. A name that is not listed
             // leaves the fault unchanged and fails the parse.
             static const std::map<std::string, TcpFault, std::less<>> faults = {
                 {"none", TcpFault::None}, {"silent", TcpFault::Silent}, {"slow", TcpFault::Slow},
                 {"flood", TcpFault::Flood}, {"reset", TcpFault::Reset}};
             const auto found = faults.find(value);
             if (found == faults.end()) return false;
             profile.rpc.fault = found->second;
             return true;
         }},
        {"rpc-delay", NumberInto(&DeviceProfile::rpc, 0, 600000, &RpcBehaviour::answerDelayMs)},
        {"reboot-error", FlagInto([](DeviceProfile& s) -> bool& { return s.rpc.refuseReboot; })},
        {"reboot-raw",
         [](std::string_view value, DeviceProfile& profile) {
             const auto text = PercentDecode(value);
             if (!text) return false;
             // As with get-raw, the flag and not the text tells whether a raw answer was given.
             profile.rpc.rawRebootGiven = true;
             profile.rpc.rawReboot = *text;
             return true;
         }},
        {"reboot-ms", NumberInto(&DeviceProfile::rpc, 0, 60000, &RpcBehaviour::rebootMs)},
        {"no-return", FlagInto([](DeviceProfile& s) -> bool& { return s.rpc.noReturn; })},
        {"down-ms", NumberInto(&DeviceProfile::restart, 0, 600000, &RestartBehaviour::downMs)},
        {"restart-keep", FlagInto([](DeviceProfile& s) -> bool& { return s.restart.keepSettings; })},
        {"restart-netmask", RestartAddressInto(&RestartBehaviour::netmask)},
        {"restart-gateway", RestartAddressInto(&RestartBehaviour::gateway)},
    };
    return setters;
}

// Defaults that depend on the device's own address: a locally administered
// MAC address made of it (so that many devices stay distinct), the address
// itself, a /24 mask and the .1 of its network as gateway.
void FillAddressDefaults(DeviceProfile& profile, bool macGiven)
{
    if (!macGiven) {
        profile.fields.mac = {0x02, 0x00, static_cast<uint8_t>(profile.ip >> 24), static_cast<uint8_t>(profile.ip >> 16),
                           static_cast<uint8_t>(profile.ip >> 8), static_cast<uint8_t>(profile.ip)};
    }
    if (profile.settings.address.empty()) profile.settings.address = FormatIPv4(profile.ip);
    if (profile.settings.netmask.empty()) profile.settings.netmask = "255.255.255.0";
    if (profile.settings.gateway.empty()) profile.settings.gateway = FormatIPv4((profile.ip & 0xFFFFFF00u) | 1u);
}

}  // namespace

bool ParseDeviceProfile(std::string_view text, DeviceProfile& profile, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier parse remains. After a failure the
    // profile holds whatever was set before the bad word and should not be used.
    profile = DeviceProfile{};
    bool ipGiven = false;
    bool macGiven = false;
    for (const std::string_view word : SplitWords(text)) {
        // The first equals sign ends the key; later ones belong to the value. A word such as "=5"
        // has an empty key and is reported as unknown.
        const size_t equals = word.find('=');
        if (equals == std::string_view::npos) {
            error = "expected key=value, got '" + std::string(word) + "'";
            return false;
        }
        const std::string_view key = word.substr(0, equals);
        const std::string_view value = word.substr(equals + 1);
        const auto setter = Setters().find(key);
        if (setter == Setters().end()) {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
        if (!setter->second(value, profile)) {
            error = "bad value for " + std::string(key) + ": '" + std::string(value) + "'";
            return false;
        }
        ipGiven = ipGiven || key == "ip";
        macGiven = macGiven || key == "mac";
    }
    if (!ipGiven) {
        error = "missing ip=";
        return false;
    }
    // This has to follow the loop, since the ip key may be the last word.
    FillAddressDefaults(profile, macGiven);
    return true;
}

// The lines are returned as copies, in file order, and do not depend on fileText afterwards. A
// last line without a newline counts too.
std::vector<std::string> ProfileLinesOf(std::string_view fileText)
{
    std::vector<std::string> lines;
    while (!fileText.empty()) {
        const size_t newline = fileText.find('\n');
        std::string_view line = fileText.substr(0, newline);
        while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
        while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
        // The line is already trimmed here, so an indented comment is skipped as well. A '#'
        // further along is part of the profile text.
        if (!line.empty() && line.front() != '#') lines.emplace_back(line);
        if (newline == std::string_view::npos) break;
        fileText.remove_prefix(newline + 1);
    }
    return lines;
}

}  // namespace devsim
