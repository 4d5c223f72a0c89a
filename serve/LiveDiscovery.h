// serve's discovery: the request repeated every --every seconds over the
// shared sockets, the live list kept from the answers, and an event for
// each device as it appears, changes or is gone, and for each new search.
#pragma once

#include "serve/Serve.h"
#include "serve/DeviceList.h"
#include "serve/EventHub.h"

#include <atomic>
#include <mutex>
#include <string>

class DeviceSearch;

class LiveDiscovery {
public:
    LiveDiscovery(const ServeOptions& options, EventHub& events);

    // Repeats the discovery until Stop() or an interruption.
    void Run();
    void Stop() { m_stop = true; }

    // Empties the list and sends the request again, on the discovery's
    // thread, within StopCheckMs; the new search's number.
    unsigned NewSearch();
    // Sends the request again now (a device was changed), without counting
    // a round: the list shows it as it answers now.
    void RepeatSoon() { m_repeatNow = true; }

    // While held (an apply runs), the list sends no request of its own and
    // counts no round: a device answers every request it gets, and the
    // apply's verification must see each rebooted device miss a whole round
    // of its own requests. The list goes on from the answers to the apply's.
    void Hold(bool held) { m_held = held; }

    // The list as a JSON array, in answer order.
    std::string DevicesJson() const;

private:
    bool Stopping() const;
    void Update(const DeviceSearch& search, bool settled);
    void EndRound();
    void StartOver();

    const ServeOptions& m_line;
    EventHub& m_events;
    mutable std::mutex m_mutex;  // guards m_list and m_searches
    DeviceList m_list;
    unsigned m_searches = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_repeatNow{false};
    std::atomic<bool> m_newSearch{false};
    std::atomic<bool> m_held{false};
};
