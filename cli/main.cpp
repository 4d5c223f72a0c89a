// sondar-cli: finds the devices on the local networks, reads and changes
// their IP settings, from a command line; natively on Linux and as a Windows
// console program, with the rules of the window program.
#include "cli/Cleanup.h"
#include "cli/CommandWork.h"
#include "cli/Commands.h"
#include "console/Console.h"
#include "engine/Socket.h"
#include "cli/UsageText.h"
#include "serve/Serve.h"

#include <string>
#include <vector>

namespace {

bool StopsGently(const CommandLine& line)
{
    return line.command == Command::Set || line.command == Command::Apply || line.command == Command::Serve ||
           (line.command == Command::Find && line.watch);
}

ServeOptions ServeOptionsOf(const CommandLine& line, const WorkStop& stop)
{
    ServeOptions options;
    options.work = WorkOf(line, stop);
    options.everyMs = line.everyMs != 0 ? line.everyMs : ServeEveryMs;
    options.codePage = line.codePage;
    options.verifyWaitMs = line.verifyWaitMs;
    options.listenAddress = line.listenAddress;
    options.listenPort = line.listenPort;
    options.tokenFile = line.tokenFile;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareConsole();
    const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        PrintFailure(parsed.error);
        return ExitCode(ExitStatus::BadInput);
    }
    CommandLine line = parsed.line;
    if (line.version) {
        PrintNow(VersionLine());
        return ExitCode(ExitStatus::Done);
    }
    if (line.help) {
        PrintNow(UsageText(line.command));
        return ExitCode(ExitStatus::Done);
    }
    if (const auto failure = LoadTargets(line)) {
        PrintFailure(failure->sentence);
        return ExitCode(failure->status);
    }
    const SocketLibrary sockets;
    if (sockets.Error() != 0) {
        PrintFailure("The socket library cannot be started: " + SocketErrorText(sockets.Error()) + ".");
        return ExitCode(ExitStatus::NoSockets);
    }
    // What a killed run left on the host would mislead this one.
    if (line.command != Command::Cleanup)
        TakeBackLeftoversFirst();
    // The first interruption stops the work of the commands that report
    // what they did (and of any while it holds a change on the host).
    WorkStop stop;
    CatchInterruptions(stop, StopsGently(line));
    const ExitStatus status = line.command == Command::Serve ? Serve(ServeOptionsOf(line, stop))
                                                             : RunCommand(line, stop);
    return status == ExitStatus::Interrupted ? InterruptedExitCode() : ExitCode(status);
}
