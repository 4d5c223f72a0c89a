// The applies that serve runs: one at a time, each a plan applied by the
// command line's engine over the shared discovery, its rows kept as they
// change and told as events, its undo plan kept in memory.
#pragma once

#include "engine/ApplyPlan.h"
#include "engine/ApplyReport.h"
#include "engine/WorkStop.h"
#include "serve/Serve.h"
#include "serve/EventHub.h"
#include "serve/LiveDiscovery.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ApplyJobs {
public:
    ApplyJobs(const ServeOptions& line, EventHub& events, LiveDiscovery& live);
    // Stops an apply under way as an interruption stops it, and waits for it.
    ~ApplyJobs();
    ApplyJobs(const ApplyJobs&) = delete;
    ApplyJobs& operator=(const ApplyJobs&) = delete;

    // Starts applying `plan` (read and found good); its id, or nothing
    // while another apply runs.
    std::optional<std::string> Start(Plan plan, bool dryRun);
    bool Running() const;

    // {"id","dry_run","running","status","problems","rows"}; nothing for an
    // unknown id.
    std::optional<std::string> ReportJson(const std::string& id) const;
    // The undo plan so far (the heading alone when nothing was written).
    std::optional<std::string> UndoPlan(const std::string& id) const;
    // Asks the apply to stop as an interruption does; false for an unknown id.
    bool Stop(const std::string& id);

    // Once serve was interrupted: waits for the apply under way, if any, to
    // end as the interruption ends it, and returns its report as apply
    // prints it (JSON); nothing when none was under way.
    std::optional<std::string> FinishInterrupted();

private:
    struct Job;

    void Run(Job& job, const Plan& plan);
    void RowChanged(Job& job, std::size_t index, const ReportRow& row);
    void Forget();

    const ServeOptions& m_line;
    EventHub& m_events;
    LiveDiscovery& m_live;
    mutable std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Job>> m_jobs;
    std::deque<std::string> m_order;  // the ids of m_jobs, oldest first
    std::string m_runningId;  // empty: none
    unsigned m_lastId = 0;
};
