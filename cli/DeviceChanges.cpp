/*
 * Changes the settings of one device, or reboots it, as a chain of steps in which the first
 * failure is returned at once and nothing later is sent. A settings change reads the present
 * settings before it writes, because the new ones are completed from them and both are reported to
 * the caller.
 */
#include "cli/DeviceChanges.h"

#include "cli/Console.h"
#include "cli/DeviceSettings.h"
#include "cli/SettingsValues.h"
#include "cli/TargetDevice.h"

std::optional<Failure> ChangeDeviceSettings(const CommandLine& line, SettingsChanged& changed)
{
    // An interruption ends the exchanges in order: no request goes out after
    // it, one already sent gets its answer, and what was sent is told.
    CatchInterruptions();
    TargetDevice target;
    if (auto failure = FindTargetDevice(line, target))
        return failure;
    // Checked before the first exchange with the device, so an address found in use leaves its
    // settings unread and unwritten.
    if (line.change.address) {
        if (auto failure = AddressInUse(target, *line.change.address))
            return failure;
    }
    const JsonExchange exchange = target.Exchange(line);
    SettingsRead read;
    if (auto failure = ReadDeviceSettings(exchange, target.ipAddress, read))
        return failure;
    const FilledSettings settings = FillSettings(line.change, read.config);
    // A change that does not fit the present settings ends here: the device was read but not
    // written.
    if (!settings.error.empty())
        return Failure{ExitStatus::BadInput, settings.error};
    if (auto failure =
            WriteDeviceSettings(exchange, target.ipAddress, settings.config, !line.noReboot))
        return failure;
    // Filled in only on success; after a failure the caller's object is as it was.
    changed = {target.ipAddress, target.mac, read.config, settings.config, !line.noReboot};
    return std::nullopt;
}

std::optional<Failure> RebootDevice(const CommandLine& line, uint32_t& ipAddress)
{
    TargetDevice target;
    if (auto failure = FindTargetDevice(line, target))
        return failure;
    // This is the overload that takes an exchange, not a call of this function itself.
    if (auto failure = RebootDevice(target.Exchange(line), target.ipAddress))
        return failure;
    ipAddress = target.ipAddress;
    return std::nullopt;
}
