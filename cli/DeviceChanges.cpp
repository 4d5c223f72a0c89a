#include "cli/DeviceChanges.h"

#include "cli/Console.h"
#include "cli/DeviceSettings.h"
#include "cli/SettingsValues.h"
#include "cli/TargetDevice.h"

std::optional<Failure> ChangeDeviceSettings(const CommandLine& line, const JsonExchange& exchange,
                                            SettingsChanged& changed)
{
    // An interruption before the write leaves the device as it was; one
    // after it still lets the reboot go out.
    CatchInterruptions();
    TargetDevice target;
    if (auto failure = FindTargetDevice(line, target))
        return failure;
    if (line.change.address) {
        if (auto failure = AddressInUse(target, *line.change.address))
            return failure;
    }
    SettingsRead read;
    if (auto failure = ReadDeviceSettings(exchange, target.ipAddress, read))
        return failure;
    const FilledSettings settings = FillSettings(line.change, read.config);
    if (!settings.error.empty())
        return Failure{ExitStatus::BadInput, settings.error};
    if (auto failure =
            WriteDeviceSettings(exchange, target.ipAddress, settings.config, !line.noReboot, target.Check()))
        return failure;
    changed = {target.ipAddress, target.mac, read.config, settings.config, !line.noReboot};
    return std::nullopt;
}

std::optional<Failure> RebootDevice(const CommandLine& line, const JsonExchange& exchange, uint32_t& ipAddress)
{
    TargetDevice target;
    if (auto failure = FindTargetDevice(line, target))
        return failure;
    if (auto failure = RebootDevice(exchange, target.ipAddress, target.Check()))
        return failure;
    ipAddress = target.ipAddress;
    return std::nullopt;
}
