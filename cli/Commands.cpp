#include "cli/Commands.h"

#include "discovery/DeviceRecordText.h"
#include "cli/Apply.h"
#include "cli/Cleanup.h"
#include "cli/CommandWork.h"
#include "console/Console.h"
#include "engine/DeviceChanges.h"
#include "engine/DeviceOutput.h"
#include "engine/DeviceSearch.h"
#include "engine/DeviceSettings.h"
#include "cli/Get.h"
#include "engine/Presence.h"
#include "engine/SettingsOutput.h"
#include "engine/TargetDevice.h"
#include "discovery/Ipv4Address.h"

#include <map>
#include <utility>

namespace {

ExitStatus Fail(const Failure& failure)
{
    PrintFailure(failure.sentence);
    return failure.status;
}

// A device that missed this many repeated requests in a row is gone.
constexpr unsigned MissesToGo = 3;

// What tells the devices of find --watch --every apart: the MAC address, or
// for a device whose MAC address is unknown (all zero), its address, above
// every MAC address.
uint64_t WatchKey(const DeviceInfo& device)
{
    const uint64_t mac = MacKey(device.macAddress);
    return mac != 0 ? mac : uint64_t{1} << 48 | device.ipAddress;
}

// find --watch --every: the request sent again every --every seconds, and a
// line for each device as it appears (or is back) and as it is gone, until
// interrupted.
ExitStatus WatchRepeated(const CommandLine& line, const WorkStop& stop, DeviceSearch& search)
{
    Presence presence(MissesToGo);
    std::map<uint64_t, std::pair<DeviceInfo, ReachVerdict>> last;  // each device as last heard
    const auto lineOf = [&](const char* event, uint64_t key) {
        return WatchEventLine(event, last[key].first, last[key].second, line.format, line.codePage);
    };
    std::string pending = WatchEventHeading(line.format);
    const auto heard = [&](const DeviceInfo& device) {
        const uint64_t key = WatchKey(device);
        last[key] = {device, search.Reachability().Of(device)};
        if (presence.Heard(key))
            pending += lineOf("appeared", key);
    };
    while (!stop.Asked()) {
        // A device holding a MAC address from the neighbour table counts at
        // the end of the round: until then a later answer may show the MAC
        // address to be another device's.
        search.Listen(
            static_cast<int>(line.everyMs),
            [&](const DeviceInfo& device) {
                if (!search.HoldsNeighbourMac(device))
                    heard(device);
                return false;
            },
            [&] {
                PrintNow(pending);
                pending.clear();
            });
        const DeviceTable& devices = search.Devices();
        for (std::size_t i = 0; i < devices.Size(); ++i) {
            if (search.HoldsNeighbourMac(devices[i]))
                heard(devices[i]);
        }
        if (stop.Asked())
            break;
        for (uint64_t key : presence.EndRound())
            pending += lineOf("gone", key);
        search.Repeat();
    }
    PrintNow(pending);
    return ExitStatus::Done;
}

ExitStatus Find(const CommandLine& line, const WorkStop& stop)
{
    const DeviceWork work = WorkOf(line, stop);
    DeviceSearch search(work);
    if (const auto failure = search.Start())
        return Fail(*failure);
    if (line.everyMs != 0)
        return WatchRepeated(line, stop, search);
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

ExitStatus Set(const CommandLine& line, const WorkStop& stop)
{
    SettingsChanged changed;
    if (auto failure = ChangeDeviceSettings(WorkOf(line, stop), {ChoiceOf(line), line.change, !line.noReboot}, changed))
        return Fail(*failure);
    if (line.format == OutputFormat::Json)
        PrintNow(SettingsWrittenJson(changed.ipAddress, changed.mac, changed.before, changed.after, changed.rebooted));
    else
        PrintNow(SettingsWrittenText(changed.ipAddress, changed.rebooted) + "\n" +
                 SettingsChangeLines(changed.before, changed.after));
    return stop.Asked() ? ExitStatus::Interrupted : ExitStatus::Done;
}

ExitStatus Reboot(const CommandLine& line, const WorkStop& stop)
{
    uint32_t ipAddress = 0;
    if (auto failure = RebootDevice(WorkOf(line, stop), ChoiceOf(line), ipAddress))
        return Fail(*failure);
    PrintNow("Reboot sent to " + DottedText(ipAddress) + ".\n");
    return ExitStatus::Done;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& line, const WorkStop& stop)
{
    switch (line.command) {
    case Command::Find:
        return Find(line, stop);
    case Command::Get:
        return Get(line, stop);
    case Command::Set:
        return Set(line, stop);
    case Command::Reboot:
        return Reboot(line, stop);
    case Command::Apply:
        return Apply(line, stop);
    case Command::Cleanup:
        return Cleanup();
    case Command::Serve:  // serve/: it runs over these commands, not as one of them
    case Command::None:
        break;
    }
    return ExitStatus::BadInput;
}
