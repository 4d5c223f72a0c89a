/*
 * Turns a parsed command line into what the engine works with: the search and exchange limits of a
 * DeviceWork, the one device a command acts on, and the list of addresses a sweep asks.
 * LoadTargets has to run before WorkOf, which copies line.sweep as it stands; while that list is
 * empty, the work has no sweep and no progress line.
 */
#include "cli/CommandWork.h"

#include "cli/InputFile.h"
#include "console/Console.h"
#include "engine/ValueText.h"

#include <cerrno>
#include <cstring>

namespace {

void ShowSweepProgress(std::size_t asked, std::size_t total, std::size_t found, bool ended)
{
    // The last call only clears the line, so that later output does not start behind leftover
    // progress text.
    if (ended) {
        ShowProgress("");
        return;
    }
    ShowProgress("sondar-cli: sweeping: " + std::to_string(asked) + " of " + std::to_string(total) +
                 " addresses asked, " + std::to_string(found) + (found == 1 ? " device" : " devices") + " found");
}

}  // namespace

DeviceWork WorkOf(const CommandLine& line, const WorkStop& stop)
{
    DeviceWork work;
    // Only the address is kept, so the caller's stop has to outlive the returned work.
    work.stop = &stop;
    work.search.waitMs = line.waitMs;
    work.search.localAddresses = line.localAddresses;
    work.search.sweep = line.sweep;
    work.search.rate = line.rate;
    work.search.broadcast = !line.noBroadcast;
    work.limits = {line.connectLimitMs, line.answerLimitMs};
    work.parallel = line.parallel;
    work.notice = PrintFailure;
    // Not beside lines printed as devices answer (find --watch, serve).
    if (!line.sweep.empty() && ErrorIsTerminal() && !line.watch && line.command != Command::Serve)
        work.sweepProgress = ShowSweepProgress;
    return work;
}

// Needs at least one device in the line: a get with --all has none and must not come here.
DeviceChoice ChoiceOf(const CommandLine& line) { return {line.devices.front(), line.noDiscovery}; }

std::optional<Failure> LoadTargets(CommandLine& line)
{
    if (!line.targetsFile.empty()) {
        const std::optional<std::string> text = ReadInputFile(line.targetsFile);
        if (!text)
            return Failure{ExitStatus::BadInput, "The targets file " + Quoted(line.targetsFile) + " cannot be read: " +
                                                     std::strerror(errno) + "."};
        std::string error;
        const auto ranges = ParseTargetsText(*text, error);
        if (!ranges)
            return Failure{ExitStatus::BadInput, error};
        if (ranges->empty())
            return Failure{ExitStatus::BadInput, "The targets file " + Quoted(line.targetsFile) + " names no address."};
        // The file's ranges follow those of --target, which keeps the order given. A second call
        // on the same line would append them again.
        line.targets.insert(line.targets.end(), ranges->begin(), ranges->end());
    }
    // The limit is checked on the count alone, before SpreadOrder builds the list of addresses. On
    // refusal line.sweep stays as it was, though line.targets already holds the file's ranges.
    if (auto error = TargetLimitError(AskedCount(line.targets), line.allowLarge))
        return Failure{ExitStatus::BadInput, *error};
    line.sweep = SpreadOrder(line.targets);
    return std::nullopt;
}
