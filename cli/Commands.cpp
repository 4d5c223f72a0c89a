#include "cli/Commands.h"

#include "app/DeviceListRules.h"
#include "cli/Console.h"
#include "cli/DeviceOutput.h"
#include "cli/DeviceSearch.h"
#include "cli/JsonExchange.h"
#include "config/SettingsSequence.h"
#include "discovery/Ipv4Address.h"

#include <functional>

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
    // Lines are printed as devices arrive, a burst at a time; a JSON array
    // is printed whole at the end.
    const bool lineByLine = line.watch || line.format != OutputFormat::Json;
    std::string pending = lineByLine ? WatchHeading(line.format) : std::string();
    search.Listen(
        line.watch ? -1 : static_cast<int>(line.waitMs),
        [&](const DeviceInfo& device) {
            if (lineByLine)
                pending += WatchLine(device, line.format, line.codePage);
            return false;
        },
        [&] {
            if (!pending.empty())
                PrintNow(pending);
            pending.clear();
        });
    PrintNow(lineByLine ? pending : FormatDevices(search.Devices(), line.format, line.codePage));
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
    DeviceInfo info = {};
    for (int i = 0; i < 6; ++i)
        info.macAddress[i] = static_cast<uint8_t>(*device.macAddress >> (40 - 8 * i));
    return "with MAC address " + MacAddressAscii(info);
}

bool Matches(const DeviceTarget& device, const DeviceInfo& info)
{
    return device.ipAddress ? info.ipAddress == *device.ipAddress : MacKey(info.macAddress) == *device.macAddress;
}

// Finds the command's device by a discovery that ends as soon as it has
// answered, unless --no-discovery vouches for an address. Only a device whose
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
            if (Matches(line.device, device))
                found = &device;
            return found != nullptr;
        },
        [] {});
    if (!found)
        return Failure{ExitStatus::NotFound, "No device " + TargetText(line.device) + " answered the discovery within " +
                                                 SecondsText(line.waitMs) + " s."};
    if (!IsConfigurable(found->version))
        return Failure{ExitStatus::NotFound, "The device " + DottedText(found->ipAddress) + " has version " +
                                                 VersionAscii(*found) +
                                                 ", too old for its settings to be configured (from 0x20016 on)."};
    target.ipAddress = found->ipAddress;
    target.mac = MacAddressAscii(*found);
    return std::nullopt;
}

// Finds the command's device and reads its current settings, or says why not.
std::optional<Failure> FindAndRead(const CommandLine& line, JsonExchange& exchange, Target& target,
                                   SettingsRead& read)
{
    if (auto failure = FindTarget(line, target))
        return failure;
    read = ReadSettings(std::ref(exchange), target.ipAddress);
    const std::string device = "The device " + DottedText(target.ipAddress);
    switch (read.answer) {
    case AnswerKind::Readable:
        return std::nullopt;
    case AnswerKind::Empty:
        return Failure{ExitStatus::NoAnswer, device + " " + exchange.LastFailure() + "."};
    case AnswerKind::Unreadable:
        break;
    }
    return Failure{ExitStatus::NotSettings, device + " did not answer config.get with readable settings."};
}

ExitStatus Get(const CommandLine& line, JsonExchange& exchange)
{
    Target target;
    SettingsRead read;
    if (auto failure = FindAndRead(line, exchange, target, read))
        return Fail(*failure);
    PrintNow(FormatSettings(target.ipAddress, target.mac, read.config, line.format));
    return ExitStatus::Done;
}

ExitStatus Set(const CommandLine& line, JsonExchange& exchange)
{
    Target target;
    SettingsRead read;
    if (auto failure = FindAndRead(line, exchange, target, read))
        return Fail(*failure);
    const FilledSettings settings = FillSettings(line.change, read.config);
    if (!settings.error.empty())
        return Fail({ExitStatus::BadInput, settings.error});

    // Why each exchange of the write brought no answer: config.set, then reboot.
    std::vector<std::string> failures;
    const JsonTransport send = [&](uint32_t ipAddress, const std::string& request) {
        std::string answer = exchange(ipAddress, request);
        failures.push_back(exchange.LastFailure());
        return answer;
    };
    const std::string device = "The device " + DottedText(target.ipAddress);
    const SettingsWrite write = WriteSettings(send, target.ipAddress, settings.config, !line.noReboot);
    if (write.refused)
        return Fail({ExitStatus::Refused, device + " refused the settings; no reboot was sent."});
    // An answer that is empty or no JSON is no refusal: the reboot went out, as from the window.
    const std::string rebootNote = write.rebootSent ? "; the reboot request was sent all the same." : ".";
    if (write.answer == AnswerKind::Empty)
        return Fail({ExitStatus::NoAnswer, device + " " + failures.front() + " (config.set)" + rebootNote});
    if (write.answer == AnswerKind::Unreadable)
        return Fail({ExitStatus::NotSettings, device + " did not answer config.set with JSON" + rebootNote});
    if (write.rebootSent && write.rebootAnswer.empty())
        return Fail({ExitStatus::NoAnswer, device + " took the settings but " + failures.back() + " (reboot)."});
    PrintNow("Settings written to " + DottedText(target.ipAddress) +
             (write.rebootSent ? "; it reboots.\n" : "; not rebooted.\n"));
    return ExitStatus::Done;
}

ExitStatus Reboot(const CommandLine& line, JsonExchange& exchange)
{
    Target target;
    if (auto failure = FindTarget(line, target))
        return Fail(*failure);
    const std::string device = "The device " + DottedText(target.ipAddress);
    if (SendReboot(std::ref(exchange), target.ipAddress).empty())
        return Fail({ExitStatus::NoAnswer, device + " " + exchange.LastFailure() + "."});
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
    case Command::None:
        break;
    }
    return ExitStatus::BadInput;
}
