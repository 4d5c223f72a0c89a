/*
 * Sets up the serve command, runs it until its stop is asked, then takes it down in order. The
 * access policy and the shared sockets come first, as the discovery, the applies and the API are
 * built on them. The calling thread then runs the HTTP server while a second one runs the live
 * discovery. After the stop, the discovery is joined before the apply under way is waited for and
 * its report printed.
 */
#include "serve/Serve.h"

#include "console/Console.h"
#include "engine/SharedDiscovery.h"
#include "discovery/Ipv4Address.h"
#include "serve/Api.h"
#include "serve/ApplyJobs.h"
#include "serve/EventHub.h"
#include "serve/LiveDiscovery.h"
#include "serve/ServeLimits.h"
#include "serve/http/AccessToken.h"
#include "serve/http/HttpAccess.h"
#include "serve/http/HttpServer.h"

#include <cstdint>
#include <thread>

namespace {

// 127.0.0.0/8: the first octet comes first in a network-order value's bytes.
bool IsLoopback(uint32_t address) { return reinterpret_cast<const uint8_t*>(&address)[0] == 127; }

// Fills the policy, or returns a failure when the token file cannot be used; without a file, a new
// token is made for this run.
std::optional<Failure> AccessFor(const ServeOptions& line, AccessPolicy& policy)
{
    if (line.tokenFile.empty()) {
        policy.token = NewAccessToken();
    } else {
        const TokenFile file = ReadTokenFile(line.tokenFile);
        if (!file.error.empty())
            return Failure{ExitStatus::BadInput, file.error};
        policy.token = file.token;
    }
    policy.address = line.listenAddress;
    policy.port = line.listenPort;
    policy.loopback = IsLoopback(line.listenAddress);
    return std::nullopt;
}

ExitStatus Fail(const Failure& failure)
{
    PrintFailure(failure.sentence);
    return failure.status;
}

}  // namespace

ExitStatus Serve(ServeOptions line)
{
    AccessPolicy policy;
    if (auto failure = AccessFor(line, policy))
        return Fail(*failure);
    SharedDiscovery discovery;
    if (auto failure = discovery.Start(line.work.search.localAddresses, line.work.notice))
        return Fail(*failure);
    // Set before the discovery and the applies are built: they keep a reference to `line`, and
    // each search they start finds the shared sockets through it.
    line.work.search.shared = &discovery;
    EventHub events;
    LiveDiscovery live(line, events);
    ApplyJobs jobs(line, events, live);
    Api api(line, policy, events, live, jobs);
    HttpServer server(
        ServeLimits(), [&api](const HttpRequest& request) { return api.Handle(request); },
        [&policy](const HttpRequest& head) { return ShowsToken(head, policy); });
    if (auto error = server.Listen(line.listenAddress, line.listenPort))
        return Fail({ExitStatus::NoSockets, *error});
    PrintNow("http://" + DottedText(line.listenAddress) + ":" + std::to_string(server.Port()) +
             "/?token=" + policy.token + "\n");
    // Started only after the last early return: leaving the function with an unjoined thread would
    // end the process.
    std::thread discovering([&live] { live.Run(); });
    const WorkStop& stop = *line.work.stop;
    server.Run([&stop] { return stop.Asked(); });
    live.Stop();
    // Run uses `live` and `events`, so it must have returned before these locals are destroyed.
    discovering.join();
    // An apply under way ends as an interruption ends apply: its report is
    // printed as apply prints it.
    if (const std::optional<std::string> report = jobs.FinishInterrupted()) {
        PrintReport(*report);
        return ExitStatus::Interrupted;
    }
    // Being stopped is serve's normal end, so it counts as Done unless an apply was cut short.
    return ExitStatus::Done;
}
