// Parses arbitrary command lines as sondar-cli does. The input is split into
// arguments at zero bytes. A line is either refused with one sentence, or
// holds only values the later steps may use as they are; the value parsers
// also see every argument alone.
#include "cli/CommandLine.h"
#include "engine/ValueText.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Aborts instead of using assert, so the check also holds in a build with NDEBUG and the fuzzer
// keeps the input as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckAccepted(const CommandLine& line)
{
    if (line.help || line.version)
        return;
    Require(line.command != Command::None);
    Require(line.waitMs > 0 && line.connectLimitMs > 0 && line.answerLimitMs > 0);
    Require(IsSupportedCodePage(line.codePage));
    Require(line.parallel >= 1 && line.parallel <= MaxParallel);
    if (line.command == Command::Find)
        return;
    if (line.command == Command::Cleanup) {
        Require(line.devices.empty() && line.plan.empty());
        return;
    }
    if (line.command == Command::Serve) {
        Require(line.listenAddress != 0 && line.listenPort != 0 && line.everyMs > 0 && line.devices.empty());
        return;
    }
    Require(line.format != OutputFormat::Plan || line.command == Command::Get);
    Require(line.format != OutputFormat::Csv || line.command == Command::Get);
    if (line.command == Command::Apply) {
        Require(!line.plan.empty() && line.verifyWaitMs > 0 && line.undoFile != "-");
        return;
    }
    // With all set, the line must be a get that names no device and leaves discovery on. Otherwise
    // one device is required, and get alone may name more; an empty list fails for both.
    Require(line.all ? line.command == Command::Get && line.devices.empty() && !line.noDiscovery
                     : line.devices.size() == 1 || (line.command == Command::Get && !line.devices.empty()));
    for (const DeviceTarget& device : line.devices) {
        // Comparing the two flags with != demands exactly one: a target with both addresses fails,
        // and so does one with neither.
        Require(device.ipAddress.has_value() != device.macAddress.has_value());
        Require(!line.noDiscovery || device.ipAddress.has_value());
    }
    Require(!line.noDiscovery || line.format != OutputFormat::Plan);
    if (line.command != Command::Set)
        return;
    const SettingsChange& change = line.change;
    // Either dhcp or a static address must be set, not both and not neither. The dereference of
    // change.address further down relies on this.
    Require(change.dhcp != change.address.has_value());
    if (change.dhcp)
        Require(!change.netmask && !change.gateway);
    // The gateway is optional here; a missing one is checked as 0.
    if (change.netmask)
        Require(CheckStaticSettings(*change.address, *change.netmask, change.gateway.value_or(0)).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Starting with one empty argument keeps args.back() valid. With n zero bytes there are n + 1
    // arguments, so empty input gives one empty argument.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (parsed.error.empty())
        CheckAccepted(parsed.line);
    else
        Require(parsed.error.find('\n') == std::string::npos && parsed.error.back() == '.');

    for (const std::string& arg : args) {
        // The result lies between 1 ms and 86400000 ms, one day, and its text form must parse back
        // to the same number.
        if (const std::optional<unsigned> ms = ParseSeconds(arg))
            Require(*ms > 0 && *ms <= 86400u * 1000u && ParseSeconds(SecondsText(*ms)) == ms);
        if (const std::optional<DeviceTarget> target = ParseDeviceTarget(arg))
            Require(target->ipAddress.has_value() != target->macAddress.has_value());
    }
    return 0;
}
