#include "cli/RestartWatch.h"

#include "cli/Console.h"
#include "cli/DeviceSettings.h"
#include "cli/DeviceWorkers.h"
#include "discovery/DeviceRecordText.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// How often the discovery is repeated: a device answers only a request, and
// one that is restarting misses those sent meanwhile.
constexpr int RoundMs = 500;

struct Watched {
    RestartEvents events;
    bool answered = false;  // in the round under way
    bool settled = false;   // back and read, or failed to read
};

// A device's answer in a round.
void Heard(const DeviceInfo& device, const RebootedDevice& rebooted, Watched& watched)
{
    watched.answered = true;
    watched.events.lastSeen = device.ipAddress;
    if (!watched.events.seenAway || watched.events.back)
        return;
    const std::optional<uint32_t> planned = rebooted.planned.address;
    if (!planned || device.ipAddress == *planned)
        watched.events.back = device.ipAddress;
    else
        watched.events.elsewhere = device.ipAddress;
}

// One round: the request sent again, the answers of `roundMs`; a device
// that missed a whole round has been away.
void Round(DeviceSearch& search, int roundMs, const std::vector<RebootedDevice>& devices,
           std::vector<Watched>& watched)
{
    std::map<uint64_t, std::size_t> byMac;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        byMac.emplace(devices[i].mac, i);
        watched[i].answered = false;
    }
    search.Repeat();
    search.Listen(
        roundMs,
        [&](const DeviceInfo& device) {
            const auto found = byMac.find(MacKey(device.macAddress));
            if (found != byMac.end() && !watched[found->second].settled)
                Heard(device, devices[found->second], watched[found->second]);
            return false;
        },
        [] {});
    if (roundMs < RoundMs || Interrupted())
        return;
    for (Watched& device : watched)
        device.events.seenAway = device.events.seenAway || !device.answered;
}

// The settings of each device that came back and was not read yet, read
// from where it answered, several at once; the indices of those read.
std::vector<std::size_t> ReadBack(const CommandLine& line, std::vector<Watched>& watched)
{
    std::vector<std::size_t> due;
    std::vector<uint32_t> addresses;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].events.back && !watched[i].settled) {
            due.push_back(i);
            addresses.push_back(*watched[i].events.back);
        }
    }
    const JsonExchange exchange({line.connectLimitMs, line.answerLimitMs});
    ForEachByAddress(addresses, line.parallel, [&](std::size_t k) {
        Watched& device = watched[due[k]];
        SettingsRead read;
        device.events.readFailure = ReadDeviceSettings(exchange, addresses[k], read);
        if (!device.events.readFailure)
            device.events.readBack = read.config;
    });
    return due;
}

}  // namespace

void WatchRestarts(const CommandLine& line, DeviceSearch& search, const std::vector<RebootedDevice>& devices,
                   const std::function<void(std::size_t, const WatchedRestart&)>& onSettled)
{
    std::vector<Watched> watched(devices.size());
    const auto settle = [&](std::size_t i) {
        watched[i].settled = true;
        onSettled(i, {VerificationOutcome(devices[i].planned, watched[i].events, line.verifyWaitMs),
                      watched[i].events.readBack});
    };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(line.verifyWaitMs);
    const auto unsettled = [&] {
        return std::any_of(watched.begin(), watched.end(), [](const Watched& device) { return !device.settled; });
    };
    while (unsettled() && !Interrupted()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        Round(search, static_cast<int>(std::min<long long>(left, RoundMs)), devices, watched);
        for (std::size_t i : ReadBack(line, watched))
            settle(i);
    }
    // An interruption skips the rest of the verification: what was not
    // settled stays as it was.
    for (std::size_t i = 0; i < devices.size() && !Interrupted(); ++i) {
        if (!watched[i].settled)
            settle(i);
    }
}
