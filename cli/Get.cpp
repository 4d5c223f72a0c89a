#include "cli/Get.h"

#include "cli/Console.h"
#include "cli/DeviceSearch.h"
#include "cli/DeviceWorkers.h"
#include "cli/SettingsOutput.h"
#include "cli/TargetDevice.h"
#include "cli/ValueText.h"
#include "discovery/DeviceRecordText.h"

#include <optional>
#include <vector>

namespace {

// A device to read, and what became of it: its settings, or why they were
// not read.
struct Reading {
    uint32_t ipAddress = 0;
    std::string mac;                        // empty with --no-discovery
    std::optional<BindingRequest> binding;  // reaching it by its MAC address; none with --no-discovery
    std::optional<Failure> failure;
    NetworkConfig config;
};

Reading FoundReading(const CommandLine& line, const DeviceSearch& search, const DeviceInfo& device)
{
    Reading reading;
    reading.ipAddress = device.ipAddress;
    reading.mac = MacAddressAscii(device);
    reading.binding = search.BindingFor(device, BindingLifetimeSeconds(line.connectLimitMs, line.answerLimitMs));
    return reading;
}

// The devices to read, in the order of the output: each DEVICE, as the
// discovery found it or with why not; with --all each configurable device
// in answer order; with --no-discovery each address as given. A Failure
// ends the command: the discovery could not start, or --all found nothing.
std::optional<Failure> DevicesToRead(const CommandLine& line, std::vector<Reading>& readings)
{
    if (line.noDiscovery) {
        for (const DeviceTarget& device : line.devices) {
            readings.emplace_back();
            readings.back().ipAddress = *device.ipAddress;
        }
        return std::nullopt;
    }
    DeviceSearch search;
    if (auto failure = SearchForDevices(line, search))
        return failure;
    const DeviceTable& devices = search.Devices();
    for (std::size_t i = 0; line.all && i < devices.Size(); ++i) {
        if (IsConfigurable(devices[i].version))
            readings.push_back(FoundReading(line, search, devices[i]));
    }
    if (line.all && readings.empty())
        return Failure{ExitStatus::NotFound,
                       "No configurable device answered the discovery within " + SecondsText(line.waitMs) + " s."};
    for (const DeviceTarget& device : line.devices) {
        const DeviceInfo* found = nullptr;
        std::optional<Failure> failure = ChooseDevice(device, search, line.waitMs, found);
        readings.push_back(found ? FoundReading(line, search, *found) : Reading());
        readings.back().failure = std::move(failure);
    }
    return std::nullopt;
}

// One device's read, reaching it by its MAC address for the time of it:
// checked as a write is, so that no other device's settings are taken for it.
void Read(const CommandLine& line, Reading& reading)
{
    std::optional<DeviceBinding> binding;
    if (reading.binding) {
        binding.emplace(*reading.binding);
        reading.failure = binding->Refusal();
        if (reading.failure)
            return;
    }
    const JsonExchange exchange({line.connectLimitMs, line.answerLimitMs}, binding ? binding->Path() : ExchangePath());
    SettingsRead read;
    reading.failure = ReadDeviceSettings(exchange, reading.ipAddress, read);
    reading.config = read.config;
}

// Every device that has not failed yet, up to --parallel at once; each
// read writes its own Reading only.
void ReadAll(const CommandLine& line, std::vector<Reading>& readings)
{
    std::vector<std::size_t> pending;
    std::vector<uint32_t> addresses;
    bool changesHost = false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (readings[i].failure)
            continue;
        pending.push_back(i);
        addresses.push_back(readings[i].ipAddress);
        changesHost = changesHost || (readings[i].binding && readings[i].binding->verdict.reach != Reach::Direct);
    }
    // A host change held for a device is taken back also when the user
    // interrupts: the interruption then ends only the exchanges.
    if (changesHost)
        CatchInterruptions();
    ForEachByAddress(addresses, line.parallel, [&](std::size_t i) { Read(line, readings[pending[i]]); });
}

}  // namespace

std::optional<Failure> ReadSettings(const CommandLine& line, std::vector<DeviceSettingsRead>& read,
                                    std::vector<Failure>& failures)
{
    std::vector<Reading> readings;
    if (auto failure = DevicesToRead(line, readings))
        return failure;
    ReadAll(line, readings);
    for (const Reading& reading : readings) {
        if (reading.failure)
            failures.push_back(*reading.failure);
        else
            read.push_back({reading.ipAddress, reading.mac, reading.config});
    }
    return std::nullopt;
}

ExitStatus Get(const CommandLine& line)
{
    std::vector<DeviceSettingsRead> read;
    std::vector<Failure> failures;
    if (const auto failure = ReadSettings(line, read, failures)) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    for (const Failure& failure : failures)
        PrintFailure(failure.sentence);
    // One DEVICE keeps the form of its own; several, or --all, are a list.
    if (!read.empty())
        PrintNow(line.all || line.devices.size() > 1 ? FormatSettingsList(read, line.format)
                                                     : FormatSettings(read.front(), line.format));
    return failures.empty() ? ExitStatus::Done : failures.front().status;
}
