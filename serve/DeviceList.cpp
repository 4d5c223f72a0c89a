/*
 * Keeps one entry per MAC address and turns answers and ended rounds into event texts. A device
 * that is gone keeps its entry and its place in m_order, so it comes back where it stood. There is
 * no lock here: the caller must let one thread in at a time.
 */
#include "serve/DeviceList.h"

#include "engine/DeviceOutput.h"
#include "discovery/DeviceRecordText.h"

namespace {

// The device's members, then whether it is present.
JsonObject ListedJson(const JsonObject& record, bool present)
{
    return JsonObject().AddMembers(record).AddBool("present", present);
}

}  // namespace

std::string DeviceList::Heard(const DeviceInfo& device, const ReachVerdict& reach, bool settled)
{
    const uint64_t mac = MacKey(device.macAddress);
    const bool appeared = m_presence.Heard(mac);
    auto [at, added] = m_devices.try_emplace(mac);
    if (added)
        m_order.push_back(mac);
    Listed& listed = at->second;
    // A Direct verdict in mid-round does not replace the reach of a device already present: one
    // listed as shared stays so until the settled call. Another verdict, a new device or one
    // coming back is taken at once.
    const bool keepReach = !settled && !added && listed.present && reach.reach == Reach::Direct;
    listed.reach = keepReach ? listed.reach : reach.reach;
    const JsonObject record = DeviceJsonObject(device, listed.reach, m_codePage);
    const bool changed = listed.record.Text() != record.Text();
    listed.record = record;
    listed.present = true;
    if (appeared)
        return EventJson("appeared", listed);
    return changed ? EventJson("changed", listed) : std::string();
}

std::vector<std::string> DeviceList::EndRound()
{
    std::vector<std::string> events;
    for (const uint64_t mac : m_presence.EndRound()) {
        Listed& listed = m_devices[mac];
        listed.present = false;
        events.push_back(EventJson("gone", listed));
    }
    return events;
}

void DeviceList::Clear()
{
    // A fresh Presence forgets the counted misses too, so each device of the new search appears
    // anew.
    m_presence = Presence(m_missesToGo);
    m_devices.clear();
    m_order.clear();
}

std::string DeviceList::Json() const
{
    std::vector<std::string> devices;
    for (const uint64_t mac : m_order) {
        const Listed& listed = m_devices.at(mac);
        devices.push_back(ListedJson(listed.record, listed.present).Text());
    }
    return JsonArray(devices);
}

std::string DeviceList::EventJson(const char* event, const Listed& device) const
{
    return JsonObject().AddString("event", event).AddMembers(ListedJson(device.record, device.present)).Text();
}
