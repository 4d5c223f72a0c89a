#include "serve/LiveDiscovery.h"

#include "engine/DeviceSearch.h"
#include "engine/JsonWriter.h"

#include <chrono>

namespace {

// A device that missed this many repeated requests in a row is gone.
constexpr unsigned MissesToGo = 3;
// While an apply runs, how often the list takes each device anew from the
// answers to the apply's requests (its verification repeats them every half
// second).
constexpr unsigned HeldRefreshMs = 1000;

}  // namespace

LiveDiscovery::LiveDiscovery(const ServeOptions& line, EventHub& events)
    : m_line(line), m_events(events), m_list(MissesToGo, line.codePage)
{
}

bool LiveDiscovery::Stopping() const { return m_stop || m_line.work.stop->Asked(); }

void LiveDiscovery::Run()
{
    using Clock = std::chrono::steady_clock;
    DeviceSearch search(m_line.work);
    if (search.Start())
        return;  // the shared sockets were opened before: this cannot fail
    Clock::time_point roundEnd = Clock::now() + std::chrono::milliseconds(m_line.everyMs);
    while (!Stopping()) {
        bool heard = false;
        search.Listen(
            StopCheckMs,
            [&heard](const DeviceInfo&) {
                heard = true;
                return false;
            },
            [&] {
                // Told as soon as the waiting answers are read; a later
                // answer can change the reach of a device listed before it.
                if (heard && !m_newSearch)
                    Update(search, false);
                heard = false;
            });
        if (m_newSearch.exchange(false)) {
            StartOver();
            if (m_held)
                search.Forget();
            else
                search.Repeat();
        } else if (m_held) {
            // The list follows the answers to the apply's requests: each
            // device is listed anew, from where it answers now.
            if (Clock::now() >= roundEnd) {
                search.Forget();
                roundEnd = Clock::now() + std::chrono::milliseconds(HeldRefreshMs);
            }
        } else if (m_repeatNow.exchange(false)) {
            search.Repeat();
        } else if (Clock::now() >= roundEnd) {
            Update(search, true);
            EndRound();
            search.Repeat();
            roundEnd = Clock::now() + std::chrono::milliseconds(m_line.everyMs);
        }
    }
}

unsigned LiveDiscovery::NewSearch()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_newSearch = true;
    return ++m_searches;
}

// On the discovery's thread, before the request goes out again, so that no
// answer to the request before refills the emptied list.
void LiveDiscovery::StartOver()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_list.Clear();
    m_events.Publish("search", JsonObject().Add("search", std::to_string(m_searches)).Text());
}

std::string LiveDiscovery::DevicesJson() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_list.Json();
}

void LiveDiscovery::Update(const DeviceSearch& search, bool settled)
{
    const DeviceTable& devices = search.Devices();
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        // A MAC address from the neighbour table is shown once the round is
        // settled: until then another answer may still take it away, and a
        // device shown under it would be taken back at once.
        if (!settled && search.HoldsNeighbourMac(devices[i]))
            continue;
        const std::string event = m_list.Heard(devices[i], search.Reachability().Of(devices[i]), settled);
        if (!event.empty())
            m_events.Publish("device", event);
    }
}

void LiveDiscovery::EndRound()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& event : m_list.EndRound())
        m_events.Publish("device", event);
}
