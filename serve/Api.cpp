/*
 * Answers HTTP requests: Handle checks access, Route chooses by path and method, and the reply is
 * a page file, JSON, CSV or an event subscription. Requests that exchange data with devices hold
 * m_exchanges and get a 409 while m_jobs is running an apply. StartApply needs the same mutex to
 * start a job, so a job cannot start in the middle of such an exchange.
 */
#include "serve/Api.h"

#include "engine/ApplyPlan.h"
#include "engine/DeviceChanges.h"
#include "engine/JsonWriter.h"
#include "engine/SettingsOutput.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"
#include "serve/ApiReplies.h"
#include "serve/SettingsBody.h"
#include "serve/page/PageFiles.h"

#include <vector>

namespace {

// The parts of a path between its slashes: "/api/apply/3" is api, apply, 3.
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    // Skips the leading slash. "/" gives one empty part and an empty path gives none; a trailing
    // slash adds an empty part, so "/api/devices/" has three parts and matches no route.
    std::size_t start = 1;
    while (start <= path.size()) {
        // Without a further slash find returns npos, which min cuts to the path's length; start
        // then passes the end and the loop stops.
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

HttpReply TextReply(std::string contentType, std::string text)
{
    HttpReply reply;
    reply.contentType = std::move(contentType);
    reply.body = std::move(text);
    return reply;
}

HttpReply PageReply(const std::string& path)
{
    const PageFile* file = FindPageFile(path);
    if (!file)
        return ErrorReply(404, "There is no page " + Quoted(path) + ".");
    HttpReply reply = TextReply(std::string(file->contentType), std::string(file->bytes));
    reply.headers.push_back(PageSecurityPolicy());
    return reply;
}

HttpReply MethodNotAllowed(const HttpRequest& request)
{
    return ErrorReply(405, "The method " + request.method + " does not apply to " + request.Path() + ".");
}

HttpReply ApplyRunning()
{
    return ErrorReply(409, "A plan is being applied; try again once it has ended.");
}

}  // namespace

HttpReply Api::Handle(const HttpRequest& request)
{
    const AccessVerdict verdict = CheckAccess(request, m_policy);
    // A refused request never reaches Route. VerdictReply must hold a reply for each outcome other
    // than Allowed, because its result is dereferenced here.
    HttpReply reply = verdict.outcome == AccessOutcome::Allowed ? Route(request) : *VerdictReply(verdict, m_policy);
    // Added after the choice above, so that refusals and errors carry these headers as well as
    // pages.
    for (auto& header : SecurityHeaders())
        reply.headers.push_back(std::move(header));
    return reply;
}

HttpReply Api::Route(const HttpRequest& request)
{
    const std::string path = request.Path();
    const std::vector<std::string> parts = PathParts(path);
    const std::string& method = request.method;
    if (parts.empty() || parts[0] != "api")
        return method == "GET" ? PageReply(path) : MethodNotAllowed(request);
    // "/api" alone gives an empty route, which falls through to the 404 at the end.
    const std::string route = parts.size() > 1 ? parts[1] : "";
    if (route == "devices" && parts.size() == 2)
        return method == "GET" ? JsonReply(200, m_live.DevicesJson()) : MethodNotAllowed(request);
    if (route == "devices" && parts.size() == 4)
        return DeviceRequest(request, parts[2], parts[3]);
    if (route == "search" && parts.size() == 2)
        return method == "POST"
                   ? JsonReply(202, JsonObject().Add("search", std::to_string(m_live.NewSearch())).Text())
                   : MethodNotAllowed(request);
    if (route == "events" && parts.size() == 2) {
        if (method != "GET")
            return MethodNotAllowed(request);
        HttpReply reply;
        // The reply carries a function in place of a body. It captures this object, which must
        // therefore outlive every use of the reply.
        reply.events = [this](EventSink sink) { return m_events.Subscribe(std::move(sink)); };
        return reply;
    }
    // The page's own address with the token, for the page to hand to a
    // phone as a code: only a request that showed the token gets it.
    if (route == "join" && parts.size() == 2)
        return method == "GET" ? JsonReply(200, JsonObject().AddString("path", "/?token=" + m_policy.token).Text())
                               : MethodNotAllowed(request);
    // Problems in the body are the answer here, so the status is 200 even when there are some;
    // WriteDevice answers the same problems with 400.
    if (route == "check-settings" && parts.size() == 2)
        return method == "POST" ? JsonReply(200, ProblemsJson(ReadSettingsBody(request.body).problems))
                                : MethodNotAllowed(request);
    if (route == "apply" && parts.size() == 2)
        return method == "POST" ? StartApply(request) : MethodNotAllowed(request);
    // "/api/apply/3" passes an empty last argument and "/api/apply/3/undo" passes "undo".
    // "/api/apply/3/" has an empty fourth part and so acts like the first.
    if (route == "apply" && (parts.size() == 3 || parts.size() == 4))
        return ApplyRequest(request, parts[2], parts.size() == 4 ? parts[3] : "");
    if (route == "plan" && parts.size() == 2)
        return method == "GET" ? PresentPlan() : MethodNotAllowed(request);
    return ErrorReply(404, "There is no " + Quoted(path) + " in the API.");
}

HttpReply Api::DeviceRequest(const HttpRequest& request, const std::string& mac, const std::string& what)
{
    const std::optional<DeviceTarget> device = ParseDeviceTarget(mac);
    // A target that parses but has no MAC address is refused too; RebootDevice relies on this when
    // it dereferences macAddress.
    if (!device || !device->macAddress)
        return ErrorReply(400, "The device " + Quoted(mac) + " is not a MAC address (00-1A-2B-3C-4D-5E).");
    const std::string& method = request.method;
    if (what == "settings" && method == "GET")
        return ReadDevice(*device);
    if (what == "settings" && method == "PUT")
        return WriteDevice(*device, request.body);
    if (what == "reboot" && method == "POST")
        return RebootDevice(*device);
    // A known resource with the wrong method gets 405, an unknown one 404.
    if (what == "settings" || what == "reboot")
        return MethodNotAllowed(request);
    return ErrorReply(404, "There is no " + Quoted(request.Path()) + " in the API.");
}

// Returns the reply to send on failure, or nothing once the settings are in read. The mutex is let
// go on return, so callers format their replies without holding up other exchanges.
std::optional<HttpReply> Api::Read(const ReadRequest& request, std::vector<DeviceSettingsRead>& read)
{
    // Taken before asking whether a job runs: in the other order an apply could start between the
    // question and the exchange. A request waits here while another exchange is under way.
    const std::lock_guard<std::mutex> lock(m_exchanges);
    if (m_jobs.Running())
        return ApplyRunning();
    std::vector<Failure> failures;
    if (auto failure = ReadSettings(m_line.work, request, read, failures))
        return FailureReply(*failure);
    // One failed device fails the whole read, and the first failure is the one reported, even if
    // other devices answered.
    if (!failures.empty())
        return FailureReply(failures.front());
    return std::nullopt;
}

HttpReply Api::ReadDevice(const DeviceTarget& device)
{
    std::vector<DeviceSettingsRead> read;
    if (auto failed = Read({{device}, false, false}, read))
        return *failed;
    // A successful read of one named device has to leave an entry in read, as front() needs one.
    return JsonReply(200, FormatSettings(read.front(), OutputFormat::Json));
}

HttpReply Api::WriteDevice(const DeviceTarget& device, const std::string& body)
{
    const SettingsBody settings = ReadSettingsBody(body);
    // Checked before the mutex is taken, so a bad body is refused at once and no device is
    // contacted. The first problem also serves as the error text.
    if (!settings.problems.empty()) {
        return JsonReply(400, JsonObject()
                                  .AddString("error", settings.problems.front().second)
                                  .Add("status", "2")
                                  .AddMembers(ProblemsJsonObject(settings.problems))
                                  .Text());
    }
    const std::lock_guard<std::mutex> lock(m_exchanges);
    if (m_jobs.Running())
        return ApplyRunning();
    SettingsChanged changed;
    if (auto failure = ChangeDeviceSettings(m_line.work, {{device, false}, settings.change, settings.reboot}, changed))
        return FailureReply(*failure);
    // Reached only after a successful change; a refused or failed one returns earlier.
    m_live.RepeatSoon();
    return JsonReply(200, SettingsWrittenJson(changed.ipAddress, changed.mac, changed.before, changed.after,
                                              changed.rebooted));
}

HttpReply Api::RebootDevice(const DeviceTarget& device)
{
    const std::lock_guard<std::mutex> lock(m_exchanges);
    if (m_jobs.Running())
        return ApplyRunning();
    uint32_t ipAddress = 0;
    // The leading :: picks the free function; the plain name would find this method instead.
    if (auto failure = ::RebootDevice(m_line.work, {device, false}, ipAddress))
        return FailureReply(*failure);
    m_live.RepeatSoon();
    return JsonReply(200, JsonObject()
                              .AddString("ip", DottedText(ipAddress))
                              .AddString("mac", MacKeyAscii(*device.macAddress))
                              .AddBool("rebooted", true)
                              .Text());
}

// The plan as CSV; when a device is left out of it, a failure that says why
// of each and holds the plan of the others, which the page still shows.
HttpReply Api::PresentPlan()
{
    std::vector<DeviceSettingsRead> read;
    if (auto failed = Read({{}, true, false}, read))
        return *failed;
    const SettingsPlan plan = PlanOfSettings(read);
    if (plan.leftOut.empty())
        return TextReply("text/csv; charset=utf-8", plan.text);
    // The HTTP status and the "status" member both derive from this one value, so they cannot
    // disagree.
    const ExitStatus status = ExitStatus::NotSettings;
    return JsonReply(HttpStatusOf(status),
                     JsonObject()
                         .AddString("error", "The plan leaves out each device whose settings are not IPv4 addresses "
                                             "in dotted form.")
                         .Add("status", std::to_string(ExitCode(status)))
                         .Add("problems", JsonStringArray(plan.leftOut))
                         .AddString("plan", plan.text)
                         .Text());
}

HttpReply Api::StartApply(const HttpRequest& request)
{
    // A single problem rejects the whole plan, before the mutex is tried or a job exists.
    Plan plan = ReadPlan(request.body);
    if (!plan.problems.empty()) {
        return JsonReply(400, JsonObject()
                                  .AddString("error", "The plan is rejected; nothing was sent.")
                                  .Add("status", "2")
                                  .Add("problems", JsonStringArray(plan.problems))
                                  .Text());
    }
    const std::optional<std::string> dryRun = request.Query("dry_run");
    // Reads and writes wait for the mutex; this one answers 409 at once when it is held. The lock
    // ends with this method, and from then on Running() keeps exchanges away from the job.
    const std::unique_lock<std::mutex> lock(m_exchanges, std::try_to_lock);
    if (!lock.owns_lock())
        return ErrorReply(409, "A device is being read or written; try again once it is done.");
    // Any dry_run value but "0" asks for a dry run: dry_run=1 does, while dry_run=0 or no such
    // parameter applies the plan.
    const std::optional<std::string> id = m_jobs.Start(std::move(plan), dryRun && *dryRun != "0");
    // Start itself refuses while another job runs, by returning no id, so Running() is not asked
    // first.
    if (!id)
        return ApplyRunning();
    return JsonReply(202, JsonObject().AddString("id", *id).Text());
}

HttpReply Api::ApplyRequest(const HttpRequest& request, const std::string& id, const std::string& what)
{
    const std::string& method = request.method;
    std::optional<std::string> found;
    // In the three branches that name a method, an id that m_jobs does not know falls through to
    // the 404 at the end.
    if (what.empty() && method == "GET") {
        found = m_jobs.ReportJson(id);
        if (found)
            return JsonReply(200, *found);
    } else if (what.empty() && method == "DELETE") {
        if (m_jobs.Stop(id))
            return JsonReply(202, JsonObject().AddString("id", id).Text());
    } else if (what == "undo" && method == "GET") {
        found = m_jobs.UndoPlan(id);
        if (found)
            return TextReply("text/csv; charset=utf-8", *found);
    } else {
        // The path exists when what is empty or "undo", so only the method is wrong: DELETE on
        // "/api/apply/3/undo" gets 405, while "/api/apply/3/x" gets 404 with any method.
        return what.empty() || what == "undo" ? MethodNotAllowed(request)
                                              : ErrorReply(404, "There is no " + Quoted(request.Path()) + " in the API.");
    }
    return ErrorReply(404, "There is no apply " + Quoted(id) + ".");
}
