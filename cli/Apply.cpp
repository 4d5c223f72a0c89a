#include "cli/Apply.h"

#include "discovery/DeviceRecordText.h"
#include "cli/ApplyPlan.h"
#include "cli/ApplyReport.h"
#include "cli/Console.h"
#include "cli/DeviceSearch.h"
#include "cli/DeviceSettings.h"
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

// Verification repeats the discovery request this often: a device answers
// only a request, and one that was rebooting missed the last.
constexpr int VerifyRoundMs = 1000;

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

// A device of the plan that was found and can be configured.
struct Job {
    const PlanRow* row;
    ReportRow* report;
    uint32_t ipAddress;
};

std::string ChangeText(const SettingsChange& change)
{
    if (change.dhcp)
        return "dhcp (its addresses kept as they are)";
    return "static " + DottedText(*change.address) + " netmask " + DottedText(*change.netmask) + " gateway " +
           DottedText(*change.gateway);
}

// One device's read, write and reboot, strictly one after another, as `set`
// sends them.
void ApplyToDevice(const CommandLine& line, const Job& job)
{
    ReportRow& report = *job.report;
    JsonExchange exchange({line.connectLimitMs, line.answerLimitMs});
    SettingsRead read;
    std::optional<Failure> failure = ReadDeviceSettings(exchange, job.ipAddress, read);
    if (!failure) {
        // A plan row always fills without error: a static row names all
        // three values, and they passed the same check when the plan was read.
        const FilledSettings settings = FillSettings(job.row->change, read.config);
        failure = WriteDeviceSettings(exchange, job.ipAddress, settings.config, !line.noReboot);
    }
    if (!failure) {
        report.outcome = Outcome::Applied;
        report.ipAfter = job.row->change.address;
        report.detail = SettingsWrittenText(job.ipAddress, !line.noReboot);
        return;
    }
    report.detail = failure->sentence;
    switch (failure->status) {
    case ExitStatus::Refused:
        report.outcome = Outcome::Refused;
        report.ipAfter = job.ipAddress;
        return;
    case ExitStatus::NotSettings:
        report.outcome = Outcome::Unreadable;
        return;
    default:
        report.outcome = Outcome::Unreachable;
        return;
    }
}

// Up to `line.parallel` devices at once, each on a thread of its own with
// its own connections.
void ApplyToDevices(const CommandLine& line, const std::vector<Job>& jobs)
{
    Progress progress("applying", jobs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            ApplyToDevice(line, jobs[i]);
            progress.OneDone();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < std::min<std::size_t>(line.parallel, jobs.size()); ++i)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
}

// Repeats the discovery until every applied device has answered as planned
// (from its new address; a dhcp device from anywhere) or the time is up.
void Verify(const CommandLine& line, DeviceSearch& search, const std::vector<Job>& jobs)
{
    std::map<uint64_t, const Job*> waiting;
    for (const Job& job : jobs) {
        if (job.report->outcome == Outcome::Applied)
            waiting.emplace(job.row->mac, &job);
    }
    Progress progress("verifying", waiting.size());
    std::map<uint64_t, uint32_t> seenElsewhere;  // where a waiting device answered instead
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(line.verifyWaitMs);
    while (!waiting.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        search.Repeat();
        search.Listen(
            static_cast<int>(std::min<long long>(left, VerifyRoundMs)),
            [&](const DeviceInfo& device) {
                const uint64_t mac = MacKey(device.macAddress);
                const auto found = waiting.find(mac);
                if (found == waiting.end())
                    return false;
                ReportRow& report = *found->second->report;
                const std::optional<uint32_t> planned = found->second->row->change.address;
                if (planned && device.ipAddress != *planned) {
                    seenElsewhere[mac] = device.ipAddress;
                    return false;
                }
                report.outcome = Outcome::Verified;
                report.ipAfter = device.ipAddress;
                report.detail = "Answered from " + DottedText(device.ipAddress) + " after its reboot.";
                waiting.erase(found);
                progress.OneDone();
                return waiting.empty();
            },
            [] {});
    }
    for (const auto& [mac, job] : waiting) {
        ReportRow& report = *job->report;
        report.outcome = Outcome::Lost;
        const std::string within = " within " + SecondsText(line.verifyWaitMs) + " s of the reboots.";
        const auto seen = seenElsewhere.find(mac);
        report.ipAfter = seen == seenElsewhere.end() ? std::nullopt : std::optional<uint32_t>(seen->second);
        if (!job->row->change.address)
            report.detail = "Did not answer the discovery" + within;
        else if (seen == seenElsewhere.end())
            report.detail = "Did not answer from " + DottedText(*job->row->change.address) + within;
        else
            report.detail = "Answered from " + DottedText(seen->second) + ", not from " +
                            DottedText(*job->row->change.address) + "," + within;
    }
}

}  // namespace

ExitStatus Apply(const CommandLine& line)
{
    std::string text;
    if (const auto failure = ReadPlanText(line.plan, text)) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    const Plan plan = ReadPlan(text);
    if (!plan.problems.empty()) {
        const std::string name = line.plan == "-" ? "standard input" : line.plan;
        for (const std::string& problem : plan.problems)
            PrintFailure(name + ": " + problem);
        PrintFailure("The plan is rejected; nothing was sent.");
        return ExitStatus::BadInput;
    }

    DeviceSearch search;
    if (const auto failure = search.Start(line.localAddresses)) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    std::set<uint64_t> planned;
    for (const PlanRow& row : plan.rows)
        planned.insert(row.mac);
    // The discovery lasts the whole --wait window: a device that answers
    // after every planned one (at a planned device's address, or at a planned
    // address) is known before anything is sent.
    search.Listen(static_cast<int>(line.waitMs), [](const DeviceInfo&) { return false; }, [] {});
    // The verification lists devices anew: what the discovery found is read now.
    std::map<uint64_t, const DeviceInfo*> found;
    std::vector<ReportRow> notInPlan;
    const DeviceTable& devices = search.Devices();
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        const DeviceInfo& device = devices[i];
        found.emplace(MacKey(device.macAddress), &device);
        if (planned.count(MacKey(device.macAddress)) == 0)
            notInPlan.push_back({MacAddressAscii(device), device.ipAddress, device.ipAddress, Outcome::NotInPlan,
                                 "Not in the plan; left alone."});
    }

    std::vector<ReportRow> report(plan.rows.size());
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const PlanRow& row = plan.rows[i];
        ReportRow& entry = report[i];
        entry.mac = row.macText;
        const auto device = found.find(row.mac);
        if (device == found.end()) {
            entry.outcome = Outcome::NotFound;
            entry.detail = "No device with this MAC address answered the discovery within " +
                           SecondsText(line.waitMs) + " s.";
            continue;
        }
        const DeviceInfo& info = *device->second;
        entry.ipBefore = info.ipAddress;
        if (!IsConfigurable(info.version)) {
            entry.outcome = Outcome::NotConfigurable;
            entry.ipAfter = info.ipAddress;
            entry.detail = TooOldText(info) + " Nothing was sent to it.";
            continue;
        }
        jobs.push_back({&row, &entry, info.ipAddress});
        if (line.dryRun) {
            entry.outcome = Outcome::WouldApply;
            entry.ipAfter = row.change.address;
            entry.detail = "Would read its settings, write " + ChangeText(row.change) +
                           (line.noReboot ? " and not reboot it." : " and reboot it.");
        }
    }
    if (!line.dryRun) {
        ApplyToDevices(line, jobs);
        if (!line.noReboot)
            Verify(line, search, jobs);
    }
    report.insert(report.end(), notInPlan.begin(), notInPlan.end());
    PrintNow(FormatReport(report, line.format));
    return ApplyStatus(report);
}
