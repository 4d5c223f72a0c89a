/*
 * Turns the user's choice of a device into a TargetDevice ready for exchanges. FindTargetDevice
 * runs the discovery, notes which MAC addresses each address answered from, lets ChooseDevice pick
 * the device and then binds it. AddressInUse later reads those notes, so it needs a target that
 * FindTargetDevice has filled. Without a discovery only the address is set, and the empty `mac`
 * and null `binding` mark that case for the other functions.
 */
#include "engine/TargetDevice.h"

#include "engine/DeviceSearch.h"
#include "engine/ReachTexts.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <vector>

namespace {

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

}  // namespace

JsonExchange TargetDevice::Exchange(const DeviceWork& work) const
{
    return JsonExchange(work.limits, *work.stop, binding ? binding->Path() : ExchangePath());
}

std::optional<Failure> SearchForDevices(const DeviceWork& work, DeviceSearch& search)
{
    if (auto failure = search.Start())
        return failure;
    search.Listen(static_cast<int>(work.search.waitMs), [](const DeviceInfo&) { return false; }, [] {});
    // Checked after listening, so that a discovery cut short is not taken for a complete one.
    if (work.stop->Asked())
        return Failure{ExitStatus::Interrupted, "Interrupted during the discovery; nothing was sent."};
    return std::nullopt;
}

std::optional<Failure> ChooseDevice(const DeviceTarget& device, const DeviceSearch& search, unsigned waitMs,
                                    const DeviceInfo*& chosen)
{
    const DeviceTable& devices = search.Devices();
    const DeviceInfo* found = nullptr;
    for (std::size_t i = 0; i < devices.Size() && !found; ++i) {
        if (Matches(device, devices[i]))
            found = &devices[i];
    }
    if (!found)
        return Failure{ExitStatus::NotFound, "No device " + TargetText(device) + " answered the discovery within " +
                                                 SecondsText(waitMs) + " s."};
    const ReachVerdict verdict = search.Reachability().Of(*found);
    // Only a target given as an address can be ambiguous here; a MAC address already says which of
    // the sharing devices is meant.
    if (device.ipAddress && !verdict.sharingMacs.empty()) {
        std::vector<uint64_t> macs{MacKey(found->macAddress)};
        macs.insert(macs.end(), verdict.sharingMacs.begin(), verdict.sharingMacs.end());
        return Failure{ExitStatus::NotSafelyReached, AmbiguousAddressText(found->ipAddress, macs)};
    }
    // `chosen` is set only past this last check, so on a Failure it keeps the caller's value.
    if (!IsConfigurable(found->version))
        return Failure{ExitStatus::NotFound, TooOldText(*found)};
    chosen = found;
    return std::nullopt;
}

std::optional<Failure> FindTargetDevice(const DeviceWork& work, const DeviceChoice& choice, TargetDevice& target)
{
    const DeviceTarget& device = choice.device;
    if (choice.noDiscovery) {
        // The choice must hold an address here: only a discovery could find the one that belongs
        // to a MAC address.
        target.ipAddress = *device.ipAddress;
        return std::nullopt;
    }
    DeviceSearch search(work);
    if (auto failure = SearchForDevices(work, search))
        return failure;
    const DeviceTable& devices = search.Devices();
    // Every device listed is noted, not just the chosen one, since AddressInUse asks about other
    // addresses. A set per address keeps all the MAC addresses that share it.
    for (std::size_t i = 0; i < devices.Size(); ++i)
        target.heard[devices[i].ipAddress].insert(MacKey(devices[i].macAddress));
    const DeviceInfo* found = nullptr;
    if (auto failure = ChooseDevice(device, search, work.search.waitMs, found))
        return failure;
    target.ipAddress = found->ipAddress;
    target.macKey = MacKey(found->macAddress);
    target.mac = MacAddressAscii(*found);
    target.localAddress = found->localAddress;
    for (const LocalNetwork& network : search.Reachability().Networks())
        target.localAddresses.insert(network.address);
    target.binding = std::make_unique<DeviceBinding>(
        search.BindingFor(*found, BindingLifetimeSeconds(work.limits.connectMs, work.limits.answerMs)));
    // The target is already filled in when the binding refuses, so the returned Failure, not the
    // target's fields, tells whether it may be used.
    return target.binding->Refusal();
}

std::optional<Failure> AddressInUse(const TargetDevice& target, uint32_t address)
{
    // Keeping its present address is no conflict. With no discovery there is neither a MAC address
    // nor a list of answers to compare with, so nothing is checked.
    if (address == target.ipAddress || target.mac.empty())
        return std::nullopt;
    if (target.localAddresses.count(address))
        return Failure{ExitStatus::BadInput,
                       "The address " + DottedText(address) + " is this computer's own; nothing was sent."};
    const auto heard = target.heard.find(address);
    std::set<uint64_t> holders = heard == target.heard.end() ? std::set<uint64_t>() : heard->second;
    // The link is probed only when the discovery heard nobody at the address.
    if (holders.empty())
        holders = HostsAnswering(target.localAddress, {address})[address];
    // The device's own answer does not count against it: if it and one other MAC address hold the
    // address, only the other is left and named in the refusal.
    holders.erase(target.macKey);
    if (holders.empty())
        return std::nullopt;
    return Failure{ExitStatus::BadInput, "The address " + DottedText(address) + " is in use by " +
                                             MacKeyAscii(*holders.begin()) + "; nothing was sent."};
}
