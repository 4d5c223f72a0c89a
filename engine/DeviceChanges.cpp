/*
 * Changes the settings of one device, or reboots it, as a chain of steps; a step that fails
 * returns its Failure and the later ones are not begun. The caller's result is filled only after
 * the last step has succeeded.
 */
#include "engine/DeviceChanges.h"

#include "engine/DeviceSettings.h"
#include "engine/SettingsValues.h"
#include "engine/TargetDevice.h"

std::optional<Failure> ChangeDeviceSettings(const DeviceWork& work, const SettingsRequest& request,
                                            SettingsChanged& changed)
{
    TargetDevice target;
    if (auto failure = FindTargetDevice(work, request.choice, target))
        return failure;
    // Only a change of the address needs this check, and it comes before the settings are read or
    // written.
    if (request.change.address) {
        if (auto failure = AddressInUse(target, *request.change.address))
            return failure;
    }
    const JsonExchange exchange = target.Exchange(work);
    SettingsRead read;
    if (auto failure = ReadDeviceSettings(exchange, target.ipAddress, read))
        return failure;
    // Filled from the settings just read; an error here ends the work before anything is written.
    const FilledSettings settings = FillSettings(request.change, read.config);
    if (!settings.error.empty())
        return Failure{ExitStatus::BadInput, settings.error};
    if (auto failure = WriteDeviceSettings(exchange, target.ipAddress, settings.config, request.reboot))
        return failure;
    changed = {target.ipAddress, target.mac, read.config, settings.config, request.reboot};
    return std::nullopt;
}

std::optional<Failure> RebootDevice(const DeviceWork& work, const DeviceChoice& choice, uint32_t& ipAddress)
{
    TargetDevice target;
    if (auto failure = FindTargetDevice(work, choice, target))
        return failure;
    // The overload that takes an exchange, not this function again.
    if (auto failure = RebootDevice(target.Exchange(work), target.ipAddress))
        return failure;
    ipAddress = target.ipAddress;
    return std::nullopt;
}
