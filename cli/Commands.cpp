#include "cli/Commands.h"

#include "discovery/DeviceRecordText.h"
#include "cli/Apply.h"
#include "cli/Console.h"
#include "cli/DeviceOutput.h"
#include "cli/DeviceSearch.h"
#include "cli/DeviceSettings.h"
#include "cli/JsonExchange.h"
#include "discovery/Ipv4Address.h"

namespace {

ExitStatus Fail(const Failure& failure)
{
    PrintFailure(failure.sentence);
    return failure.status;
}

ExitStatus Find(const CommandLine& line)
{
    DeviceSearch search;
    if (const auto failure = search.Start(line.localAddresses))
        return Fail(*failure);
    if (line.watch)
        CatchInterruptions();
    // --watch prints lines as devices arrive, a burst at a time, each with
    // the reach known then. Otherwise the output is printed whole once the
    // discovery has ended, so that no row says "direct" for a device that a
    // later answer from its address made shared.
    std::string pending = line.watch ? WatchHeading(line.format) : std::string();
    search.Listen(
        line.watch ? -1 : static_cast<int>(line.waitMs),
        [&](const DeviceInfo& device) {
            if (line.watch)
                pending += WatchLine(device, search.Reachability().Of(device), line.format, line.codePage);
            return false;
        },
        [&] {
            if (!pending.empty())
                PrintNow(pending);
            pending.clear();
        });
    PrintNow(line.watch ? pending
                        : FormatDevices(search.Devices(), search.Reachability(), line.format, line.codePage));
    return ExitStatus::Done;
}

// The device a command acts on.
struct Target {
    uint32_t ipAddress = 0;
    std::string mac;  // empty when the discovery was skipped
};

std::string TargetText(const DeviceTarget& device)
{
    if (device.ipAddress)
        return "at " + DottedText(*device.ipAddress);
    return "with MAC address " + MacKeyAscii(*device.macAddress);
}

bool Matches(const DeviceTarget& device, const DeviceInfo& info)
{
    return device.ipAddress ? info.ipAddress == *device.ipAddress : MacKey(info.macAddress) == *device.macAddress;
}

// Finds the command's device by a discovery that lasts the whole --wait
// window, so that every device that answers is known before anything is
// sent, unless --no-discovery vouches for an address. Only a device whose
// settings can be configured is returned.
std::optional<Failure> FindTarget(const CommandLine& line, Target& target)
{
    if (line.noDiscovery) {
        target.ipAddress = *line.device.ipAddress;
        return std::nullopt;
    }
    DeviceSearch search;
    if (const auto failure = search.Start(line.localAddresses))
        return failure;
    const DeviceInfo* found = nullptr;
    search.Listen(
        static_cast<int>(line.waitMs),
        [&](const DeviceInfo& device) {
            if (!found && Matches(line.device, device))
                found = &device;
            return false;
        },
        [] {});
    if (!found)
        return Failure{ExitStatus::NotFound, "No device " + TargetText(line.device) + " answered the discovery within " +
                                                 SecondsText(line.waitMs) + " s."};
    if (!IsConfigurable(found->version))
        return Failure{ExitStatus::NotFound, TooOldText(*found)};
    target.ipAddress = found->ipAddress;
    target.mac = MacAddressAscii(*found);
    return std::nullopt;
}

// Finds the command's device and reads its current settings, or says why not.
std::optional<Failure> FindAndRead(const CommandLine& line, const JsonExchange& exchange, Target& target,
                                   SettingsRead& read)
{
    if (auto failure = FindTarget(line, target))
        return failure;
    return ReadDeviceSettings(exchange, target.ipAddress, read);
}

ExitStatus Get(const CommandLine& line, const JsonExchange& exchange)
{
    Target target;
    SettingsRead read;
    if (auto failure = FindAndRead(line, exchange, target, read))
        return Fail(*failure);
    PrintNow(FormatSettings(target.ipAddress, target.mac, read.config, line.format));
    return ExitStatus::Done;
}

ExitStatus Set(const CommandLine& line, const JsonExchange& exchange)
{
    Target target;
    SettingsRead read;
    if (auto failure = FindAndRead(line, exchange, target, read))
        return Fail(*failure);
    const FilledSettings settings = FillSettings(line.change, read.config);
    if (!settings.error.empty())
        return Fail({ExitStatus::BadInput, settings.error});
    if (auto failure = WriteDeviceSettings(exchange, target.ipAddress, settings.config, !line.noReboot))
        return Fail(*failure);
    PrintNow(SettingsWrittenText(target.ipAddress, !line.noReboot) + "\n");
    return ExitStatus::Done;
}

ExitStatus Reboot(const CommandLine& line, const JsonExchange& exchange)
{
    Target target;
    if (auto failure = FindTarget(line, target))
        return Fail(*failure);
    if (auto failure = RebootDevice(exchange, target.ipAddress))
        return Fail(*failure);
    PrintNow("Reboot sent to " + DottedText(target.ipAddress) + ".\n");
    return ExitStatus::Done;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& line)
{
    JsonExchange exchange({line.connectLimitMs, line.answerLimitMs});
    switch (line.command) {
    case Command::Find:
        return Find(line);
    case Command::Get:
        return Get(line, exchange);
    case Command::Set:
        return Set(line, exchange);
    case Command::Reboot:
        return Reboot(line, exchange);
    case Command::Apply:
        return Apply(line);
    case Command::None:
        break;
    }
    return ExitStatus::BadInput;
}
