// serve's requests: the access check, then the page's files and the JSON
// API over the live list, the device exchanges and the applies.
#pragma once

#include "engine/SettingsOutput.h"
#include "engine/SettingsReading.h"
#include "serve/ApplyJobs.h"
#include "serve/EventHub.h"
#include "serve/LiveDiscovery.h"
#include "serve/http/HttpAccess.h"
#include "serve/http/HttpMessage.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Api {
public:
    Api(const ServeOptions& line, AccessPolicy policy, EventHub& events, LiveDiscovery& live, ApplyJobs& jobs)
        : m_line(line), m_policy(std::move(policy)), m_events(events), m_live(live), m_jobs(jobs)
    {
    }

    // Called on the server's handler threads.
    HttpReply Handle(const HttpRequest& request);

private:
    HttpReply Route(const HttpRequest& request);
    HttpReply DeviceRequest(const HttpRequest& request, const std::string& mac, const std::string& what);
    HttpReply ApplyRequest(const HttpRequest& request, const std::string& id, const std::string& what);
    HttpReply StartApply(const HttpRequest& request);
    // Reads the devices `request` names as get does, each reached by its MAC
    // address; a reply when that failed or a plan is being applied.
    std::optional<HttpReply> Read(const ReadRequest& request, std::vector<DeviceSettingsRead>& read);
    HttpReply ReadDevice(const DeviceTarget& device);
    HttpReply WriteDevice(const DeviceTarget& device, const std::string& body);
    HttpReply RebootDevice(const DeviceTarget& device);
    HttpReply PresentPlan();

    const ServeOptions& m_line;
    const AccessPolicy m_policy;
    EventHub& m_events;
    LiveDiscovery& m_live;
    ApplyJobs& m_jobs;
    // One device exchange at a time: a device reached by its MAC address
    // may need the host's neighbour entry for its address, which only one
    // exchange can hold.
    std::mutex m_exchanges;
};
