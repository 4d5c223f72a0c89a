/*
 * Runs one plan at a time on a thread of its own and keeps the newest applies for later questions.
 * Start registers the job, RowChanged stores and tells its rows as the engine reports them, and
 * Run puts the final report in their place and lets the next apply start. m_mutex guards the jobs,
 * their rows and m_runningId between the handler threads and the apply's thread; a thread that may
 * still need it must not be joined while it is held.
 */
#include "serve/ApplyJobs.h"

#include "engine/ApplyRun.h"
#include "console/Console.h"
#include "engine/DeviceSearch.h"
#include "engine/JsonWriter.h"
#include "engine/PlanText.h"
#include "engine/UndoFile.h"

namespace {

// The undo plan of an apply inside serve: kept in memory, as serve keeps
// nothing on the disk; the page offers it for download.
class UndoPlanText : public UndoRecord {
public:
    // Returns nothing when the row was added, else why these settings cannot be a plan row, the
    // text left as it was. The engine adds rows without holding ApplyJobs' mutex, so this lock is
    // what lets UndoPlan read the text during an apply.
    std::optional<std::string> Add(const std::string& mac, const NetworkConfig& settings) override
    {
        const std::optional<std::string> row = PlanRowText(mac, settings);
        if (!row)
            return PlanRowRefusal(settings);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_text += *row;
        return std::nullopt;
    }

    std::string Text() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text = PlanHeading();
};

// How many applies the API keeps, the last one included: older ones are forgotten.
constexpr std::size_t KeptApplies = 20;

std::string StatusJson(const std::optional<ExitStatus>& status)
{
    return status ? std::to_string(ExitCode(*status)) : "null";
}

}  // namespace

struct ApplyJobs::Job {
    // Built over serve's own stop, so that an interruption of serve reaches the apply too;
    // FinishInterrupted counts on it, as it joins without asking.
    explicit Job(const WorkStop& serving) : stop(&serving) {}

    std::string id;
    bool dryRun;
    bool running = true;
    std::optional<ExitStatus> status;
    std::vector<std::string> problems;
    std::vector<ReportRow> rows;
    UndoPlanText undo;
    WorkStop stop;
    std::thread thread;
};

ApplyJobs::ApplyJobs(const ServeOptions& line, EventHub& events, LiveDiscovery& live)
    : m_line(line), m_events(events), m_live(live)
{
}

ApplyJobs::~ApplyJobs()
{
    // m_mutex is not taken here: Run needs it to store its end, and the join would wait forever. A
    // thread that FinishInterrupted has joined is no longer joinable.
    for (auto& [id, job] : m_jobs) {
        job->stop.Ask();
        if (job->thread.joinable())
            job->thread.join();
    }
}

std::optional<std::string> ApplyJobs::Start(Plan plan, bool dryRun)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_runningId.empty())
        return std::nullopt;
    auto job = std::make_unique<Job>(*m_line.work.stop);
    job->id = std::to_string(++m_lastId);
    job->dryRun = dryRun;
    Job& started = *job;
    m_jobs[job->id] = std::move(job);
    m_order.push_back(started.id);
    Forget();
    m_runningId = started.id;
    m_live.Hold(true);
    // Started with m_mutex held, so the apply's first RowChanged waits until the job, its id and
    // its thread are all in place.
    started.thread = std::thread([this, &started, plan = std::move(plan)] { Run(started, plan); });
    return started.id;
}

bool ApplyJobs::Running() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_runningId.empty();
}

// Called with m_mutex held: the applies beyond the last KeptApplies are
// forgotten (all of them have ended: only the newest can run).
void ApplyJobs::Forget()
{
    // With 20 kept, starting "21" drops "1". The map cannot tell the oldest, as it sorts ids as
    // text, "10" before "2". Joining under m_mutex does not hang: Start found m_runningId empty,
    // so the ended Run has already taken the mutex for the last time.
    while (m_order.size() > KeptApplies) {
        const auto oldest = m_jobs.find(m_order.front());
        if (oldest->second->thread.joinable())
            oldest->second->thread.join();
        m_jobs.erase(oldest);
        m_order.pop_front();
    }
}

void ApplyJobs::Run(Job& job, const Plan& plan)
{
    DeviceWork work = m_line.work;
    work.stop = &job.stop;
    ApplyOptions options{m_line.verifyWaitMs, true, job.dryRun, {}, {}};
    options.onRow = [this, &job](std::size_t index, const ReportRow& row) { RowChanged(job, index, row); };
    std::vector<ReportRow> report;
    std::vector<std::string> problems;
    std::optional<Failure> failure;
    ExitStatus status;
    {
        // A second interruption of serve prints the report of an apply under
        // way, and nothing once it has ended.
        const LastWords lastWords([this, &job] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            return FormatReport(job.rows, OutputFormat::Json);
        });
        DeviceSearch search(work);
        failure = search.Start();
        status = failure ? failure->status
                         : RunPlan(work, options, plan, search, job.dryRun ? nullptr : &job.undo, report, problems);
    }
    if (failure)
        problems.push_back(failure->sentence);
    {
        // Rows, status and m_runningId change under one lock, so no reader sees an ended apply
        // without its status. The apply-end event comes after it: a client that then asks for the
        // report gets the final one.
        const std::lock_guard<std::mutex> lock(m_mutex);
        job.rows = std::move(report);
        job.problems = std::move(problems);
        job.status = status;
        job.running = false;
        m_runningId.clear();
    }
    m_events.Publish("apply-end", JsonObject().AddString("id", job.id).Add("status", StatusJson(status)).Text());
    m_live.Hold(false);
    m_live.RepeatSoon();
}

void ApplyJobs::RowChanged(Job& job, std::size_t index, const ReportRow& row)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const bool isNew = index >= job.rows.size();
    // Makes room for a row told ahead of earlier ones: index 3 as the first gives 4 rows, 0 to 2
    // with default values.
    if (isNew)
        job.rows.resize(index + 1);
    // A row's outcome can stay while what it says changes (its reboot sent,
    // then answered): the page is told whenever what it shows changes.
    const ReportRow& before = job.rows[index];
    const bool changed = isNew || before.outcome != row.outcome || before.detail != row.detail ||
                         before.ipAfter != row.ipAfter;
    // Stored even when no event is due, and only after the comparison, since `before` refers to
    // this same element.
    job.rows[index] = row;
    if (changed) {
        // Published with m_mutex held, so events go out in the order the rows were stored; a
        // subscriber's sink must not call back into ApplyJobs.
        m_events.Publish("apply-row", JsonObject()
                                          .AddString("id", job.id)
                                          .Add("row", std::to_string(index))
                                          .AddMembers(ReportRowJsonObject(row))
                                          .Text());
    }
}

std::optional<std::string> ApplyJobs::ReportJson(const std::string& id) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return std::nullopt;
    const Job& job = *found->second;
    std::vector<std::string> rows;
    for (const ReportRow& row : job.rows)
        rows.push_back(ReportRowJson(row));
    return JsonObject()
        .AddString("id", job.id)
        .AddBool("dry_run", job.dryRun)
        .AddBool("running", job.running)
        .Add("status", StatusJson(job.status))
        .Add("problems", JsonStringArray(job.problems))
        .Add("rows", JsonArray(rows))
        .Text();
}

std::optional<std::string> ApplyJobs::UndoPlan(const std::string& id) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return std::nullopt;
    return found->second->undo.Text();
}

bool ApplyJobs::Stop(const std::string& id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return false;
    found->second->stop.Ask();
    return true;
}

std::optional<std::string> ApplyJobs::FinishInterrupted()
{
    Job* running = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_runningId.empty())
            running = m_jobs.at(m_runningId).get();
    }
    if (!running)
        return std::nullopt;
    // Joined without m_mutex, which Run takes to store its end. The pointer stays valid as long as
    // no later applies are started that would make Forget drop the job.
    running->thread.join();
    const std::lock_guard<std::mutex> lock(m_mutex);
    return FormatReport(running->rows, OutputFormat::Json);
}
