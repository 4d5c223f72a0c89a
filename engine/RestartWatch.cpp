#include "engine/RestartWatch.h"

#include "engine/DeviceSettings.h"
#include "engine/DeviceWorkers.h"
#include "discovery/DeviceRecordText.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace {

// How often the discovery is repeated: a device answers only a request, and
// one that is restarting misses those sent meanwhile.
constexpr int RoundMs = 500;
// How long the watch sleeps while no device is to be watched yet.
constexpr int IdleMs = 50;

}  // namespace

struct RestartWatch::Watched {
    RebootedDevice device;
    RestartEvents events;
    bool answered = false;  // in the round under way
    bool settled = false;   // back and read, or its outcome otherwise known
    DeviceInfo answer{};    // its answer in the round under way
};

namespace {

// A device's answer in a round.
void Heard(const DeviceInfo& answer, const SettingsChange& planned, RestartEvents& events)
{
    events.lastSeen = answer.ipAddress;
    if (!events.seenAway || events.back)
        return;
    if (!planned.address || answer.ipAddress == *planned.address)
        events.back = answer.ipAddress;
    else
        events.elsewhere = answer.ipAddress;
}

}  // namespace

RestartWatch::RestartWatch(const DeviceWork& work, unsigned verifyWaitMs, DeviceSearch& search, Settled onSettled)
    : m_work(work), m_verifyWaitMs(verifyWaitMs), m_search(search), m_onSettled(std::move(onSettled))
{
    for (std::size_t i = 0; i < search.Devices().Size(); ++i)
        m_heard[search.Devices()[i].ipAddress].insert(MacKey(search.Devices()[i].macAddress));
}

void RestartWatch::Add(const RebootedDevice& device)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_added.push_back(device);
}

// One round: the request sent again, the answers of `roundMs`. Only devices
// added before the round began are watched in it, so a device that missed a
// whole round did so after its reboot answer: it has been away.
void RestartWatch::Round(int roundMs, std::vector<Watched>& watched)
{
    std::map<uint64_t, std::size_t> byMac;
    std::size_t silent = 0;  // devices not settled that have not answered yet
    for (std::size_t i = 0; i < watched.size(); ++i) {
        byMac.emplace(watched[i].device.mac, i);
        watched[i].answered = false;
        silent += watched[i].settled ? 0 : 1;
    }
    if (m_work.search.sweep.empty()) {
        m_search.Repeat();
    } else {
        // Behind a router only a unicast request reaches a device: each
        // one watched is asked at its old and its planned address.
        std::vector<uint32_t> addresses;
        for (const Watched& device : watched) {
            if (device.settled)
                continue;
            addresses.push_back(device.device.ipBefore);
            if (device.device.planned.address && *device.device.planned.address != device.device.ipBefore)
                addresses.push_back(*device.device.planned.address);
        }
        m_search.RepeatAsking(addresses);
    }
    // The round ends early once every device watched has answered: no one
    // can be seen away in it any more.
    m_search.Listen(
        roundMs,
        [&](const DeviceInfo& answer) {
            m_heard[answer.ipAddress].insert(MacKey(answer.macAddress));
            const auto found = byMac.find(MacKey(answer.macAddress));
            // A short answer's device holding a MAC address from the neighbour
            // table is never the watched device: that one answers in full.
            if (found == byMac.end() || m_search.HoldsNeighbourMac(answer) || watched[found->second].settled ||
                watched[found->second].answered)
                return false;
            watched[found->second].answered = true;
            watched[found->second].answer = answer;
            Heard(answer, watched[found->second].device.planned, watched[found->second].events);
            return --silent == 0;
        },
        [] {});
    if (roundMs < RoundMs || m_work.stop->Asked())
        return;
    for (Watched& device : watched)
        device.events.seenAway = device.events.seenAway || !device.answered;
}

// How to reach a device that came back, by its MAC address: as the round
// heard it, and as shared with every other MAC address heard from its
// address since the apply began (one that is still restarting misses the
// round, yet may answer for the address).
BindingRequest RestartWatch::BindingOf(const DeviceInfo& answer) const
{
    BindingRequest request =
        m_search.BindingFor(answer, BindingLifetimeSeconds(m_work.limits.connectMs, m_work.limits.answerMs));
    const auto heard = m_heard.find(answer.ipAddress);
    for (const uint64_t mac : heard == m_heard.end() ? std::set<uint64_t>() : heard->second) {
        const auto& sharing = request.verdict.sharingMacs;
        if (mac != request.mac && std::find(sharing.begin(), sharing.end(), mac) == sharing.end())
            request.verdict.sharingMacs.push_back(mac);
    }
    if (request.verdict.reach == Reach::Direct && !request.verdict.sharingMacs.empty())
        request.verdict.reach = Reach::Shared;
    return request;
}

// The settings of each device that came back and was not read yet, read
// from where it answered along the path that reaches it by its MAC address,
// several at once; each is settled then.
void RestartWatch::ReadBack(std::vector<Watched>& watched)
{
    std::vector<Watched*> due;
    std::vector<uint32_t> addresses;
    std::vector<BindingRequest> bindings;
    for (Watched& device : watched) {
        if (device.events.back && !device.settled) {
            due.push_back(&device);
            addresses.push_back(*device.events.back);
            bindings.push_back(BindingOf(device.answer));
        }
    }
    ForEachByAddress(addresses, m_work.parallel, [&](std::size_t k) {
        const DeviceBinding binding(bindings[k]);
        due[k]->events.readFailure = binding.Refusal();
        SettingsRead read;
        if (!due[k]->events.readFailure)
            due[k]->events.readFailure = ReadDeviceSettings(
                JsonExchange(m_work.limits, *m_work.stop, binding.Path()), addresses[k], read);
        if (!due[k]->events.readFailure)
            due[k]->events.readBack = read.config;
    });
    for (Watched* device : due) {
        if (device->events.readFailure && device->events.readFailure->status == ExitStatus::Interrupted)
            continue;  // not read: the interruption leaves it as it was
        device->settled = true;
        m_onSettled(device->device, {VerificationOutcome(device->device.planned, device->events, m_verifyWaitMs),
                                     device->events.readBack});
    }
}

void RestartWatch::Run(const std::function<bool()>& writing)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Watched> watched;
    std::optional<Clock::time_point> end;  // once the writes are over
    const auto unsettled = [&] {
        return std::any_of(watched.begin(), watched.end(), [](const Watched& device) { return !device.settled; });
    };
    while (!m_work.stop->Asked()) {
        const bool stillWriting = writing();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const RebootedDevice& device : m_added)
                watched.push_back({device, {}, false, false});
            m_added.clear();
        }
        if (!stillWriting && !end)
            end = Clock::now() + std::chrono::milliseconds(m_verifyWaitMs);
        const long long left =
            end ? std::chrono::duration_cast<std::chrono::milliseconds>(*end - Clock::now()).count() : RoundMs;
        if ((!stillWriting && !unsettled()) || left <= 0)
            break;
        if (!unsettled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
            continue;
        }
        Round(static_cast<int>(std::min<long long>(left, RoundMs)), watched);
        ReadBack(watched);
    }
    // An interruption skips the rest of the verification: what was not
    // settled stays as it was.
    for (Watched& device : watched) {
        if (!device.settled && !m_work.stop->Asked())
            m_onSettled(device.device,
                        {VerificationOutcome(device.device.planned, device.events, m_verifyWaitMs), std::nullopt});
    }
}
