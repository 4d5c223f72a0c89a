#include "engine/SettingsReading.h"

#include "engine/DeviceSearch.h"
#include "engine/DeviceSettings.h"
#include "engine/DeviceWorkers.h"
#include "engine/TargetDevice.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"

#include <optional>
#include <vector>

namespace {

// A device to read, and what became of it: its settings, or why they were
// not read.
struct Reading {
    uint32_t ipAddress = 0;
    std::string mac;                        // empty when read by address alone, no discovery
    std::optional<BindingRequest> binding;  // reaching it by its MAC address; none without a discovery
    std::optional<Failure> failure;
    NetworkConfig config;
};

Reading FoundReading(const DeviceWork& work, const DeviceSearch& search, const DeviceInfo& device)
{
    Reading reading;
    reading.ipAddress = device.ipAddress;
    reading.mac = MacAddressAscii(device);
    reading.binding = search.BindingFor(device, BindingLifetimeSeconds(work.limits.connectMs, work.limits.answerMs));
    return reading;
}

// The devices to read, in the order of the output: each device asked for,
// as the discovery found it or with why not; with `all` each configurable
// device in answer order; without a discovery each address as given. A
// Failure ends the work: the discovery could not start, or `all` found nothing.
std::optional<Failure> DevicesToRead(const DeviceWork& work, const ReadRequest& request,
                                     std::vector<Reading>& readings)
{
    if (request.noDiscovery) {
        for (const DeviceTarget& device : request.devices) {
            readings.emplace_back();
            readings.back().ipAddress = *device.ipAddress;
        }
        return std::nullopt;
    }
    DeviceSearch search(work);
    if (auto failure = SearchForDevices(work, search))
        return failure;
    const DeviceTable& devices = search.Devices();
    for (std::size_t i = 0; request.all && i < devices.Size(); ++i) {
        if (IsConfigurable(devices[i].version))
            readings.push_back(FoundReading(work, search, devices[i]));
    }
    if (request.all && readings.empty())
        return Failure{ExitStatus::NotFound, "No configurable device answered the discovery within " +
                                                 SecondsText(work.search.waitMs) + " s."};
    for (const DeviceTarget& device : request.devices) {
        const DeviceInfo* found = nullptr;
        std::optional<Failure> failure = ChooseDevice(device, search, work.search.waitMs, found);
        readings.push_back(found ? FoundReading(work, search, *found) : Reading());
        readings.back().failure = std::move(failure);
    }
    return std::nullopt;
}

// One device's read, reaching it by its MAC address for the time of it:
// checked as a write is, so that no other device's settings are taken for it.
void Read(const DeviceWork& work, Reading& reading)
{
    std::optional<DeviceBinding> binding;
    if (reading.binding) {
        binding.emplace(*reading.binding);
        reading.failure = binding->Refusal();
        if (reading.failure)
            return;
    }
    const JsonExchange exchange(work.limits, *work.stop, binding ? binding->Path() : ExchangePath());
    SettingsRead read;
    reading.failure = ReadDeviceSettings(exchange, reading.ipAddress, read);
    reading.config = read.config;
}

// Every device that has not failed yet, up to DeviceWork::parallel at once; each
// read writes its own Reading only.
void ReadAll(const DeviceWork& work, std::vector<Reading>& readings)
{
    std::vector<std::size_t> pending;
    std::vector<uint32_t> addresses;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].failure)
            continue;
        pending.push_back(i);
        addresses.push_back(readings[i].ipAddress);
    }
    ForEachByAddress(addresses, work.parallel, [&](std::size_t i) { Read(work, readings[pending[i]]); });
}

}  // namespace

std::optional<Failure> ReadSettings(const DeviceWork& work, const ReadRequest& request,
                                    std::vector<DeviceSettingsRead>& read, std::vector<Failure>& failures)
{
    std::vector<Reading> readings;
    if (auto failure = DevicesToRead(work, request, readings))
        return failure;
    ReadAll(work, readings);
    for (const Reading& reading : readings) {
        if (reading.failure)
            failures.push_back(*reading.failure);
        else
            read.push_back({reading.ipAddress, reading.mac, reading.config});
    }
    return std::nullopt;
}

