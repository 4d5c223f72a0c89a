// serve's live list: every device that answered since the search began, in
// answer order, each as it answered last and whether it is present. The
// discovery is repeated in rounds; a device that missed `missesToGo` rounds
// in a row is gone, and back when it answers again.
#pragma once

#include "engine/JsonWriter.h"
#include "engine/Presence.h"
#include "discovery/DeviceReach.h"
#include "discovery/DiscoveryProtocol.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DeviceList {
public:
    DeviceList(unsigned missesToGo, unsigned codePage)
        : m_missesToGo(missesToGo), m_presence(missesToGo), m_codePage(codePage) {}

    // A device answered in the round under way, with its reach as known
    // now: the event to tell of it ({"event":"appeared"|"changed",...}: new,
    // back, or its record or reach differs), or empty when nothing changed.
    // Until the round is `settled` (all of it heard), a device shown shared
    // or foreign stays so: the other device at its address may not have
    // answered this round yet.
    std::string Heard(const DeviceInfo& device, const ReachVerdict& reach, bool settled);

    // The round has ended: an event for each device gone with it.
    std::vector<std::string> EndRound();

    // A new search: the list is empty.
    void Clear();

    // The list as a JSON array.
    std::string Json() const;

private:
    struct Listed {
        JsonObject record;  // its JSON members, as last heard
        Reach reach = Reach::Direct;
        bool present = true;
    };

    std::string EventJson(const char* event, const Listed& device) const;

    unsigned m_missesToGo;
    Presence m_presence;
    unsigned m_codePage;
    std::map<uint64_t, Listed> m_devices;
    std::vector<uint64_t> m_order;  // MacKey of each, in answer order
};
