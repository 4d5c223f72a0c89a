#include "cli/Apply.h"

#include "cli/AddressUse.h"
#include "cli/ApplyPlan.h"
#include "cli/ApplyReport.h"
#include "cli/Console.h"
#include "cli/DeviceSearch.h"
#include "cli/DeviceSettings.h"
#include "cli/DeviceWorkers.h"
#include "cli/LiveReport.h"
#include "cli/RestartWatch.h"
#include "cli/UndoFile.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The plan's text from the file `name`, or from standard input for "-".
std::optional<Failure> ReadPlanText(const std::string& name, std::string& text)
{
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    File opened(name == "-" ? nullptr : std::fopen(name.c_str(), "rb"), &std::fclose);
    std::FILE* const file = name == "-" ? stdin : opened.get();
    if (file) {
        char buffer[65536];
        std::size_t size = 0;
        while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, size);
        if (!std::ferror(file))
            return std::nullopt;
    }
    return Failure{ExitStatus::BadInput, "Cannot read the plan " + Quoted(name) + ": " + std::strerror(errno) + "."};
}

// How far the work is, on standard error when it is a terminal.
class Progress {
public:
    Progress(const char* doing, std::size_t total) : m_doing(doing), m_total(total) { Show(); }
    ~Progress()
    {
        if (m_shown)
            ShowProgress("");
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void OneDone()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        Show();
    }

private:
    void Show()
    {
        if (m_shown)
            ShowProgress("sondar-cli: " + std::string(m_doing) + ": " + std::to_string(m_done) + " of " +
                         std::to_string(m_total) + " devices done");
    }

    const bool m_shown = ErrorIsTerminal();
    const char* m_doing;
    std::size_t m_total;
    std::size_t m_done = 0;
    std::mutex m_mutex;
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

// The plan, read and checked whole; nothing when it cannot be read or is
// rejected, which is said on standard error.
std::optional<Plan> LoadPlan(const std::string& name)
{
    std::string text;
    if (const auto failure = ReadPlanText(name, text)) {
        PrintFailure(failure->sentence);
        return std::nullopt;
    }
    Plan plan = ReadPlan(text);
    if (plan.problems.empty())
        return plan;
    const std::string where = name == "-" ? "standard input" : name;
    for (const std::string& problem : plan.problems)
        PrintFailure(where + ": " + problem);
    PrintFailure("The plan is rejected; nothing was sent.");
    return std::nullopt;
}

// What the discovery found: each device as it answered, by MAC address, and
// a report row for each one that is not in the plan.
struct FoundDevices {
    std::map<uint64_t, DeviceInfo> byMac;
    std::vector<ReportRow> notInPlan;
};

// The discovery, for its whole --wait window.
FoundDevices FindPlannedDevices(const CommandLine& line, const Plan& plan, DeviceSearch& search)
{
    std::set<uint64_t> planned;
    for (const PlanRow& row : plan.rows)
        planned.insert(row.mac);
    // The discovery lasts the whole --wait window: a device that answers
    // after every planned one (at a planned device's address, or at a planned
    // address) is known before anything is sent.
    search.Listen(static_cast<int>(line.waitMs), [](const DeviceInfo&) { return false; }, [] {});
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
std::vector<Job> DecideJobs(const CommandLine& line, const Plan& plan, const FoundDevices& found,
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
            entry.detail = Interrupted() ? "No device with this MAC address answered the discovery before it was "
                                           "interrupted."
                                         : "No device with this MAC address answered the discovery within " +
                                               SecondsText(line.waitMs) + " s.";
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
            {i, info.ipAddress, search.BindingFor(info, BindingLifetimeSeconds(line.connectLimitMs, line.answerLimitMs))});
        // What the row stays when the user interrupts before its turn.
        entry.outcome = Outcome::NotStarted;
        entry.ipAfter = info.ipAddress;
        entry.detail = "Interrupted before anything was written to it.";
        if (line.dryRun) {
            entry.outcome = Outcome::WouldApply;
            entry.ipAfter = row.change.address;
            entry.detail = "Would write " + ChangeText(row.change) +
                           (line.noReboot ? " and not reboot it." : " and reboot it.");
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
    const CommandLine& line;
    const Plan& plan;
    UndoRecord* undo;
    RestartWatch* watch;  // none with --no-reboot
    LiveReport& live;
};

// The row as it stands once `step` of its write has gone out: what a report
// printed at any moment after says, even if the process must end then.
ReportRow SentRow(const CommandLine& line, const PlanRow& row, uint32_t ipAddress, WriteStep step, ReportRow report)
{
    if (step == WriteStep::Reboot) {
        report.outcome = Outcome::Applied;
        report.ipAfter = row.change.address;
        report.detail = "Settings written to " + DottedText(ipAddress) + " and its reboot sent; not verified: interrupted.";
    } else if (line.noReboot) {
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
    const CommandLine& line = writing.line;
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
        writing.live.Set(index, SentRow(line, row, ipAddress, step, report));
    };
    if (const auto failure = WriteDeviceSettings(exchange, ipAddress, settings.config, !line.noReboot, sending)) {
        SettleFailure(*failure, ipAddress, settingsSent, report);
        return;
    }
    report.outcome = Outcome::Applied;
    report.ipAfter = row.change.address;
    // With a reboot, the verification settles the row; it stays so only
    // when an interruption skips that.
    report.detail = line.noReboot ? SettingsWrittenText(ipAddress, false)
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
    if (Interrupted())
        return;
    const CommandLine& line = writing.line;
    const PlanRow& row = writing.plan.rows[job.row];
    ReportRow report = writing.live.Get(job.row);
    const DeviceBinding binding(job.binding);
    const JsonExchange exchange({line.connectLimitMs, line.answerLimitMs}, binding.Path());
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
        writing.watch->Add({job.row, row.mac, row.change});
}

// One wave: up to `line.parallel` addresses at once, each with its own
// connections, while the watch verifies the devices already rebooted.
void ApplyWave(const CommandLine& line, const Plan& plan, const std::vector<Job>& jobs, DeviceSearch& search,
               UndoRecord* undo, LiveReport& live)
{
    RestartWatch watch(line, search, [&live](const RebootedDevice& device, const WatchedRestart& watched) {
        ReportRow report = live.Get(device.row);
        report.outcome = watched.row.outcome;
        report.ipAfter = watched.row.ipAfter;
        report.detail = watched.row.detail;
        report.after = watched.readBack;
        live.Set(device.row, std::move(report));
    });
    const Writing writing{line, plan, undo, line.noReboot ? nullptr : &watch, live};
    std::vector<uint32_t> addresses;
    for (const Job& job : jobs)
        addresses.push_back(job.ipAddress);
    std::atomic<bool> writesOver{false};
    const WorkStop* const stop = CurrentWorkStop();
    std::thread writer([&] {
        const WorkStopScope scope(stop);
        Progress progress("applying", jobs.size());
        ForEachByAddress(addresses, line.parallel, [&](std::size_t i) {
            ApplyToDevice(writing, jobs[i]);
            progress.OneDone();
        });
        writesOver = true;
    });
    if (!line.noReboot)
        watch.Run([&] { return !writesOver; });
    writer.join();
}

// A dry run reads each device as the run would, so that it tells which rows
// would be written and which have their settings already.
void ReadForDryRun(const CommandLine& line, const Plan& plan, const std::vector<Job>& jobs, LiveReport& live)
{
    std::vector<uint32_t> addresses;
    for (const Job& job : jobs)
        addresses.push_back(job.ipAddress);
    ForEachByAddress(addresses, line.parallel, [&](std::size_t i) {
        const Job& job = jobs[i];
        const DeviceBinding binding(job.binding);
        SettingsRead read;
        const std::optional<Failure> failure =
            ReadJob(binding, JsonExchange({line.connectLimitMs, line.answerLimitMs}, binding.Path()), job, read);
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
void ApplyInWaves(const CommandLine& line, const Plan& plan, const MoveOrder& order, std::vector<Job> jobs,
                  DeviceSearch& search, UndoRecord* undo, LiveReport& live)
{
    std::set<std::size_t> pending;
    for (const Job& job : jobs)
        pending.insert(job.row);
    const auto verified = [&](std::size_t row) { return live.Get(row).outcome == Outcome::Verified; };
    while (!jobs.empty() && !Interrupted()) {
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
        ApplyWave(line, plan, wave, search, undo, live);
        for (const Job& job : wave)
            pending.erase(job.row);
        jobs = std::move(later);
    }
}

// The undo file, when one was asked for (not in a dry run: nothing is
// written then); false when it cannot be made, which is said.
bool OpenUndoFile(const CommandLine& line, std::unique_ptr<UndoFile>& undo)
{
    if (line.undoFile.empty() || line.dryRun)
        return true;
    undo = std::make_unique<UndoFile>(line.undoFile);
    if (!undo->Error())
        return true;
    PrintFailure(*undo->Error() + " Nothing was sent.");
    return false;
}

}  // namespace

ExitStatus RunPlan(const CommandLine& line, const Plan& plan, DeviceSearch& search, UndoRecord* undo,
                   const ReportRowChanged& onRow, std::vector<ReportRow>& report, std::vector<std::string>& problems)
{
    const FoundDevices found = FindPlannedDevices(line, plan, search);
    const AddressUse use = CheckPlannedAddresses(plan, found, search);
    problems = RingProblems(plan, use.order);
    if (!problems.empty())
        return ExitStatus::BadInput;
    std::vector<ReportRow> rows(plan.rows.size());
    std::vector<Job> jobs = DecideJobs(line, plan, found, search, rows);
    SettleAddressesInUse(use, plan, jobs, rows);
    LiveReport live(std::move(rows), found.notInPlan, line.format, onRow);
    if (line.dryRun)
        ReadForDryRun(line, plan, jobs, live);
    else
        ApplyInWaves(line, plan, use.order, std::move(jobs), search, undo, live);
    report = live.All();
    return Interrupted() ? ExitStatus::Interrupted : ApplyStatus(report, !line.noReboot);
}

ExitStatus Apply(const CommandLine& line)
{
    const std::optional<Plan> plan = LoadPlan(line.plan);
    std::unique_ptr<UndoFile> undo;
    if (!plan || !OpenUndoFile(line, undo))
        return ExitStatus::BadInput;
    // An interruption ends the work in order: no request goes out after it,
    // those under way are answered, and the report says what was sent.
    CatchInterruptions();
    DeviceSearch search;
    if (const auto failure = search.Start(line.localAddresses)) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    std::vector<ReportRow> report;
    std::vector<std::string> problems;
    const ExitStatus status = RunPlan(line, *plan, search, undo.get(), {}, report, problems);
    for (const std::string& problem : problems)
        PrintFailure(problem);
    if (!problems.empty())
        PrintFailure("The plan is rejected; nothing was sent.");
    else
        PrintReport(FormatReport(report, line.format));
    return status;
}
