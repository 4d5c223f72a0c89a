#include "serve/DeviceList.h"

#include "engine/DeviceOutput.h"
#include "discovery/DeviceRecordText.h"

namespace {

// `{"a":1}` without its braces.
std::string Members(const std::string& object) { return object.substr(1, object.size() - 2); }

std::string ListedJson(const std::string& record, bool present)
{
    return "{" + record + ",\"present\":" + (present ? "true" : "false") + "}";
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
    const bool keepReach = !settled && !added && listed.present && reach.reach == Reach::Direct;
    listed.reach = keepReach ? listed.reach : reach.reach;
    const std::string record = Members(DeviceJson(device, listed.reach, m_codePage));
    const bool changed = listed.record != record;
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
    m_presence = Presence(m_missesToGo);
    m_devices.clear();
    m_order.clear();
}

std::string DeviceList::Json() const
{
    std::string json = "[";
    for (const uint64_t mac : m_order) {
        const Listed& listed = m_devices.at(mac);
        json += (json.size() > 1 ? "," : "") + ListedJson(listed.record, listed.present);
    }
    return json + "]";
}

std::string DeviceList::EventJson(const char* event, const Listed& device) const
{
    return "{\"event\":" + JsonString(event) + "," + Members(ListedJson(device.record, device.present)) + "}";
}
