#include "engine/ApplyRun.h"

#include "engine/AddressUse.h"
#include "engine/DeviceSettings.h"
#include "engine/DeviceWorkers.h"
#include "engine/RestartWatch.h"
#include "engine/RoutedRule.h"
#include "engine/SettingsValues.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// What one run of a plan is given.
struct Run {
    const DeviceWork& work;
    const ApplyOptions& options;
};

// A device of the plan that was found and can be configured: `row` is the
// index of its plan row and of its report row.
struct Job {
    std::size_t row;
    uint32_t ipAddress;
    BindingRequest binding;  // what reaching it by its MAC address needs
};

std::string ChangeText(const SettingsChange& change)
{
    if (change.dhcp)
        return "dhcp (its addresses kept as they are)";
    return "static " + DottedText(*change.address) + " netmask " + DottedText(*change.netmask) + " gateway " +
           DottedText(*change.gateway);
}

// What the discovery found: each device as it answered, by MAC address, and
// a report row for each one that is not in the plan.
struct FoundDevices {
    std::map<uint64_t, DeviceInfo> byMac;
    std::vector<ReportRow> notInPlan;
};

// The discovery, for its whole listening time.
FoundDevices FindPlannedDevices(const Run& run, const Plan& plan, DeviceSearch& search)
{
    std::set<uint64_t> planned;
    for (const PlanRow& row : plan.rows)
        planned.insert(row.mac);
    // The discovery lasts its whole listening time: a device that answers
    // after every planned one (at a planned device's address, or at a planned
    // address) is known before anything is sent.
    search.Listen(static_cast<int>(run.work.search.waitMs), [](const DeviceInfo&) { return false; }, [] {});
    // The verification lists devices anew: what the discovery found is read now.
    FoundDevices found;
    const DeviceTable& devices = search.Devices();
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        const DeviceInfo& device = devices[i];
        found.byMac.emplace(MacKey(device.macAddress), device);
        if (planned.count(MacKey(device.macAddress)) == 0)
            found.notInPlan.push_back({MacAddressAscii(device), device.ipAddress, device.ipAddress,
                                       Outcome::NotInPlan, "Not in the plan; left alone.", std::nullopt,
                                       std::nullopt});
    }
    return found;
}

// Each plan row's report row as far as the discovery tells it (not found,
// not configurable; would apply in a dry run), and a job for each device to
// configure.
std::vector<Job> DecideJobs(const Run& run, const Plan& plan, const FoundDevices& found,
                            const DeviceSearch& search,
                            std::vector<ReportRow>& report)
{
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const PlanRow& row = plan.rows[i];
        ReportRow& entry = report[i];
        entry.mac = row.macText;
        const auto device = found.byMac.find(row.mac);
        if (device == found.byMac.end()) {
            entry.outcome = Outcome::NotFound;
            entry.detail = run.work.stop->Asked() ? "No device with this MAC address answered the discovery before it was "
                                           "interrupted."
                                         : "No device with this MAC address answered the discovery within " +
                                               SecondsText(run.work.search.waitMs) + " s.";
            continue;
        }
        const DeviceInfo& info = device->second;
        entry.ipBefore = info.ipAddress;
        if (!IsConfigurable(info.version)) {
            entry.outcome = Outcome::NotConfigurable;
            entry.ipAfter = info.ipAddress;
            entry.detail = TooOldText(info) + " Nothing was sent to it.";
            continue;
        }
        jobs.push_back(
            {i, info.ipAddress, search.BindingFor(info, BindingLifetimeSeconds(run.work.limits.connectMs, run.work.limits.answerMs))});
        // What the row stays when the user interrupts before its turn.
        entry.outcome = Outcome::NotStarted;
        entry.ipAfter = info.ipAddress;
        entry.detail = "Interrupted before anything was written to it.";
        if (run.options.dryRun) {
            entry.outcome = Outcome::WouldApply;
            entry.ipAfter = row.change.address;
            entry.detail = "Would write " + ChangeText(row.change) +
                           (!run.options.reboot ? " and not reboot it." : " and reboot it.");
        }
    }
    return jobs;
}

// The row of a device whose read or write (and reboot) failed: how, by the
// failure's status and whether its settings had been sent.
void SettleFailure(const Failure& failure, uint32_t ipAddress, bool settingsSent, ReportRow& report)
{
    report.detail = failure.sentence;
    if (settingsSent && (failure.status == ExitStatus::Interrupted || failure.status == ExitStatus::NotSafelyReached)) {
        report.outcome = Outcome::WrittenNotRebooted;
        report.ipAfter = ipAddress;
        if (failure.status == ExitStatus::Interrupted)
            report.detail = WrittenNotRebootedText;
        return;
    }
    switch (failure.status) {
    case ExitStatus::Refused:
        report.outcome = Outcome::Refused;
        report.ipAfter = ipAddress;
        return;
    case ExitStatus::NotSettings:
        report.outcome = Outcome::Unreadable;
        report.ipAfter = std::nullopt;
        return;
    case ExitStatus::Interrupted:
        report.outcome = Outcome::NotStarted;
        report.ipAfter = ipAddress;
        report.detail = "Read, but interrupted before its settings were written; nothing was written.";
        return;
    default:
        report.outcome = Outcome::Unreachable;
        report.ipAfter = std::nullopt;
        return;
    }
}

// What the devices of one wave share while they are written.
struct Writing {
    const Run& run;
    const Plan& plan;
    UndoRecord* undo;
    RestartWatch* watch;  // none when no reboot is asked
    LiveReport& live;
};

// The row as it stands once `step` of its write has gone out: what a report
// printed at any moment after says, even if the process must end then.
ReportRow SentRow(const Run& run, const PlanRow& row, uint32_t ipAddress, WriteStep step, ReportRow report)
{
    if (step == WriteStep::Reboot) {
        report.outcome = Outcome::Applied;
        report.ipAfter = row.change.address;
        report.detail = "Settings written to " + DottedText(ipAddress) + " and its reboot sent; not verified: interrupted.";
    } else if (!run.options.reboot) {
        report.outcome = Outcome::Applied;
        report.ipAfter = row.change.address;
        report.detail = SettingsWrittenText(ipAddress, false);
    } else {
        report.outcome = Outcome::WrittenNotRebooted;
        report.ipAfter = ipAddress;
        report.detail = WrittenNotRebootedText;
    }
    return report;
}

// The write of a device whose settings were read: nothing when they are
// the planned ones already, and never before its undo row is on the disk.
void WriteDevice(const Writing& writing, std::size_t index, uint32_t ipAddress, const JsonExchange& exchange,
                 ReportRow& report)
{
    const Run& run = writing.run;
    const PlanRow& row = writing.plan.rows[index];
    if (SettingsDifferences(row.change, *report.before).empty()) {
        report.outcome = Outcome::Unchanged;
        report.ipAfter = ipAddress;
        report.detail = "It has the planned settings already; nothing was written.";
        return;
    }
    // A static row names all three values, and they passed the same check
    // when the plan was read; a dhcp row writes back the device's own
    // addresses, which must be readable ones.
    const FilledSettings settings = FillSettings(row.change, *report.before);
    if (!settings.error.empty()) {
        report.outcome = Outcome::Refused;
        report.ipAfter = ipAddress;
        report.detail = settings.error;
        return;
    }
    if (writing.undo) {
        if (const auto failure = writing.undo->Add(row.macText, *report.before)) {
            report.outcome = Outcome::NotStarted;
            report.detail = "Its settings could not be kept in the undo file (" + *failure + "); nothing was written.";
            return;
        }
    }
    bool settingsSent = false;
    const auto sending = [&](WriteStep step) {
        settingsSent = true;
        writing.live.Set(index, SentRow(run, row, ipAddress, step, report));
    };
    if (const auto failure = WriteDeviceSettings(exchange, ipAddress, settings.config, run.options.reboot, sending)) {
        SettleFailure(*failure, ipAddress, settingsSent, report);
        return;
    }
    report.outcome = Outcome::Applied;
    report.ipAfter = row.change.address;
    // With a reboot, the verification settles the row; it stays so only
    // when an interruption skips that.
    report.detail = !run.options.reboot ? SettingsWrittenText(ipAddress, false)
                                  : "Settings written to " + DottedText(ipAddress) +
                                        " and its reboot answered; not verified: interrupted.";
}

// The read of a job's device along the one path that reaches it by its MAC
// address; nothing when `read` holds its settings, else why not.
std::optional<Failure> ReadJob(const DeviceBinding& binding, const JsonExchange& exchange, const Job& job,
                               SettingsRead& read)
{
    if (binding.Refusal())
        return binding.Refusal();
    return ReadDeviceSettings(exchange, job.ipAddress, read);
}

// One device's read, write and reboot, strictly one after another, as `set`
// sends them, each along the one path that reaches it by its MAC address;
// once its reboot is answered, the watch looks out for its restart. Nothing
// starts once the user has interrupted.
void ApplyToDevice(const Writing& writing, const Job& job)
{
    const Run& run = writing.run;
    if (run.work.stop->Asked())
        return;
    const PlanRow& row = writing.plan.rows[job.row];
    ReportRow report = writing.live.Get(job.row);
    const DeviceBinding binding(job.binding);
    const JsonExchange exchange(run.work.limits, *run.work.stop, binding.Path());
    SettingsRead read;
    const std::optional<Failure> failure = ReadJob(binding, exchange, job, read);
    if (failure && failure->status == ExitStatus::Interrupted)
        return;  // the row stays as it is: nothing was written
    if (failure) {
        SettleFailure(*failure, job.ipAddress, false, report);
    } else {
        report.before = read.config;
        WriteDevice(writing, job.row, job.ipAddress, exchange, report);
    }
    const bool rebooted = report.outcome == Outcome::Applied && writing.watch;
    writing.live.Set(job.row, std::move(report));
    if (rebooted)
        writing.watch->Add({job.row, row.mac, row.change, job.ipAddress});
}

// One wave: up to `run.work.parallel` addresses at once, each with its own
// connections, while the watch verifies the devices already rebooted.
void ApplyWave(const Run& run, const Plan& plan, const std::vector<Job>& jobs, DeviceSearch& search,
               UndoRecord* undo, LiveReport& live)
{
    RestartWatch watch(run.work, run.options.verifyWaitMs, search, [&live](const RebootedDevice& device,
                                                                           const WatchedRestart& watched) {
        ReportRow report = live.Get(device.row);
        report.outcome = watched.row.outcome;
        report.ipAfter = watched.row.ipAfter;
        report.detail = watched.row.detail;
        report.after = watched.readBack;
        live.Set(device.row, std::move(report));
    });
    const Writing writing{run, plan, undo, run.options.reboot ? &watch : nullptr, live};
    std::vector<uint32_t> addresses;
    for (const Job& job : jobs)
        addresses.push_back(job.ipAddress);
    std::atomic<bool> writesOver{false};
    std::mutex progressMutex;
    std::size_t done = 0;
    const auto tell = [&] {
        if (run.options.progress)
            run.options.progress(done, jobs.size());
    };
    tell();
    std::thread writer([&] {
        ForEachByAddress(addresses, run.work.parallel, [&](std::size_t i) {
            ApplyToDevice(writing, jobs[i]);
            const std::lock_guard<std::mutex> lock(progressMutex);
            ++done;
            tell();
        });
        writesOver = true;
    });
    if (run.options.reboot)
        watch.Run([&] { return !writesOver; });
    writer.join();
}

// A dry run reads each device as the run would, so that it tells which rows
// would be written and which have their settings already.
void ReadForDryRun(const Run& run, const Plan& plan, const std::vector<Job>& jobs, LiveReport& live)
{
    std::vector<uint32_t> addresses;
    for (const Job& job : jobs)
        addresses.push_back(job.ipAddress);
    ForEachByAddress(addresses, run.work.parallel, [&](std::size_t i) {
        const Job& job = jobs[i];
        const DeviceBinding binding(job.binding);
        SettingsRead read;
        const std::optional<Failure> failure =
            ReadJob(binding, JsonExchange(run.work.limits, *run.work.stop, binding.Path()), job, read);
        if (failure && failure->status == ExitStatus::Interrupted)
            return;
        ReportRow report = live.Get(job.row);
        if (failure) {
            SettleFailure(*failure, job.ipAddress, false, report);
        } else {
            report.before = read.config;
            const std::string refusal = FillSettings(plan.rows[job.row].change, read.config).error;
            if (!refusal.empty()) {
                report.outcome = Outcome::Refused;
                report.ipAfter = job.ipAddress;
                report.detail = refusal;
            } else if (SettingsDifferences(plan.rows[job.row].change, read.config).empty()) {
                report.outcome = Outcome::Unchanged;
                report.ipAfter = job.ipAddress;
                report.detail = "It has the planned settings already; nothing would be written.";
            }
        }
        live.Set(job.row, std::move(report));
    });
}

// The new address of each row whose device is behind a router, asked by
// unicast when no device answered from it: an ARP probe cannot reach across
// the router, and a host that answers no discovery request is not seen.
void AskRoutedAddresses(const std::vector<RowAddresses>& rows, const FoundDevices& found, const DeviceSearch& search,
                        const std::set<uint64_t>& planned, std::map<uint32_t, std::set<uint64_t>>& others)
{
    std::set<uint32_t> known;
    for (const auto& [mac, device] : found.byMac)
        known.insert(device.ipAddress);
    for (const RowAddresses& row : rows) {
        const auto device = found.byMac.find(row.mac);
        if (!row.to || known.count(*row.to) || device == found.byMac.end() ||
            search.Reachability().Of(device->second).reach != Reach::Routed)
            continue;
        for (const uint64_t mac : search.AskAddress(row.localAddress, *row.to, RoutedRecheckMs)) {
            if (!planned.count(mac))
                others[*row.to].insert(mac);
        }
        known.insert(*row.to);
    }
}

// Each row's new address checked for use by devices outside the plan, the
// host and (where the host may probe) other hosts on the device's link.
AddressUse CheckPlannedAddresses(const Plan& plan, const FoundDevices& found, const DeviceSearch& search)
{
    std::vector<RowAddresses> rows;
    std::set<uint64_t> planned;
    for (const PlanRow& row : plan.rows) {
        RowAddresses entry{row.mac, std::nullopt, std::nullopt, 0};
        const auto device = found.byMac.find(row.mac);
        if (device != found.byMac.end()) {
            entry.from = device->second.ipAddress;
            entry.localAddress = device->second.localAddress;
        }
        if (row.change.address != entry.from)
            entry.to = row.change.address;
        rows.push_back(entry);
        planned.insert(row.mac);
    }
    std::map<uint32_t, std::set<uint64_t>> others;
    for (const auto& [mac, device] : found.byMac) {
        if (!planned.count(mac))
            others[device.ipAddress].insert(mac);
    }
    AskRoutedAddresses(rows, found, search, planned, others);
    std::set<uint32_t> locals;
    for (const LocalNetwork& network : search.Reachability().Networks())
        locals.insert(network.address);
    return CheckAddressUse(rows, others, locals);
}

// Rings of moves make the plan impossible: one problem for each, said like
// the plan's problems.
std::vector<std::string> RingProblems(const Plan& plan, const MoveOrder& order)
{
    std::vector<std::string> problems;
    for (const std::vector<std::size_t>& ring : order.rings) {
        std::string lines;
        for (std::size_t row : ring)
            lines += (lines.empty() ? "" : ", ") + std::to_string(plan.rows[row].line);
        problems.push_back("line " + std::to_string(plan.rows[ring.front()].line) + ": the rows of lines " + lines +
                           " each take the address another of them has now; one of them must move elsewhere first.");
    }
    return problems;
}

// Jobs whose new address is in use end so, with nothing sent to them.
void SettleAddressesInUse(const AddressUse& use, const Plan& plan, std::vector<Job>& jobs, std::vector<ReportRow>& report)
{
    const auto inUse = [&](const Job& job) { return use.holders.count(job.row) > 0; };
    for (const Job& job : jobs) {
        if (!inUse(job))
            continue;
        ReportRow& entry = report[job.row];
        entry.outcome = Outcome::AddressInUse;
        entry.ipAfter = entry.ipBefore;
        entry.detail = "Its new address " + DottedText(*plan.rows[job.row].change.address) + " is in use by " +
                       use.holders.at(job.row) + "; nothing was sent to it.";
    }
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), inUse), jobs.end());
}

// A job that may not take its new address: another device of the plan
// that holds it now did not leave it.
void SettleStillHeld(const PlanRow& row, std::size_t index, LiveReport& live)
{
    ReportRow entry = live.Get(index);
    entry.outcome = Outcome::AddressInUse;
    entry.ipAfter = entry.ipBefore;
    entry.detail = "Its new address " + DottedText(*row.change.address) +
                   " is still held by a device of the plan that did not move away; nothing was sent to it.";
    live.Set(index, std::move(entry));
}

// The jobs in waves: a device whose new address another device of the plan
// holds now is written only once that device has been verified elsewhere.
// After an interruption no wave starts.
void ApplyInWaves(const Run& run, const Plan& plan, const MoveOrder& order, std::vector<Job> jobs,
                  DeviceSearch& search, UndoRecord* undo, LiveReport& live)
{
    std::set<std::size_t> pending;
    for (const Job& job : jobs)
        pending.insert(job.row);
    const auto verified = [&](std::size_t row) { return live.Get(row).outcome == Outcome::Verified; };
    while (!jobs.empty() && !run.work.stop->Asked()) {
        std::vector<Job> wave, later;
        for (Job& job : jobs) {
            const std::vector<std::size_t>& waits = order.waitsFor[job.row];
            if (std::all_of(waits.begin(), waits.end(), verified))
                wave.push_back(std::move(job));
            else if (std::all_of(waits.begin(), waits.end(), [&](std::size_t row) { return pending.count(row) || verified(row); }))
                later.push_back(std::move(job));
            else {
                SettleStillHeld(plan.rows[job.row], job.row, live);
                pending.erase(job.row);
            }
        }
        if (wave.empty()) {
            // Nothing can start (a device waited for ends no other way).
            for (const Job& job : later)
                SettleStillHeld(plan.rows[job.row], job.row, live);
            return;
        }
        ApplyWave(run, plan, wave, search, undo, live);
        for (const Job& job : wave)
            pending.erase(job.row);
        jobs = std::move(later);
    }
}

}  // namespace

ExitStatus RunPlan(const DeviceWork& work, const ApplyOptions& options, const Plan& plan, DeviceSearch& search,
                   UndoRecord* undo, std::vector<ReportRow>& report, std::vector<std::string>& problems)
{
    const Run run{work, options};
    const FoundDevices found = FindPlannedDevices(run, plan, search);
    const AddressUse use = CheckPlannedAddresses(plan, found, search);
    problems = RingProblems(plan, use.order);
    if (!problems.empty())
        return ExitStatus::BadInput;
    std::vector<ReportRow> rows(plan.rows.size());
    std::vector<Job> jobs = DecideJobs(run, plan, found, search, rows);
    SettleAddressesInUse(use, plan, jobs, rows);
    LiveReport live(std::move(rows), found.notInPlan, options.onRow);
    if (options.dryRun)
        ReadForDryRun(run, plan, jobs, live);
    else
        ApplyInWaves(run, plan, use.order, std::move(jobs), search, undo, live);
    report = live.All();
    return work.stop->Asked() ? ExitStatus::Interrupted : ApplyStatus(report, options.reboot);
}
