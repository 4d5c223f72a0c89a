#include "cli/Apply.h"

#include "engine/ApplyRun.h"
#include "cli/CommandWork.h"
#include "cli/InputFile.h"
#include "console/Console.h"
#include "engine/UndoFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The plan's text from the file `name`, or from standard input for "-".
std::optional<Failure> ReadPlanText(const std::string& name, std::string& text)
{
    if (std::optional<std::string> read = ReadInputFile(name)) {
        text = std::move(*read);
        return std::nullopt;
    }
    return Failure{ExitStatus::BadInput, "Cannot read the plan " + Quoted(name) + ": " + std::strerror(errno) + "."};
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


// How far the work is, on standard error when it is a terminal.
void ShowApplyProgress(std::size_t done, std::size_t total)
{
    ShowProgress("sondar-cli: applying: " + std::to_string(done) + " of " + std::to_string(total) + " devices done");
}

}  // namespace

ExitStatus Apply(const CommandLine& line, const WorkStop& stop)
{
    const std::optional<Plan> plan = LoadPlan(line.plan);
    std::unique_ptr<UndoFile> undo;
    if (!plan || !OpenUndoFile(line, undo))
        return ExitStatus::BadInput;
    const DeviceWork work = WorkOf(line, stop);
    DeviceSearch search(work);
    if (const auto failure = search.Start()) {
        PrintFailure(failure->sentence);
        return failure->status;
    }
    // The rows as far as they are known, for a second interruption to print:
    // each change costs a copy of its row; the report is made only if asked.
    std::mutex rowsMutex;
    std::vector<ReportRow> known;
    ApplyOptions options{line.verifyWaitMs, !line.noReboot, line.dryRun, {}, {}};
    options.onRow = [&](std::size_t index, const ReportRow& row) {
        const std::lock_guard<std::mutex> lock(rowsMutex);
        if (index >= known.size())
            known.resize(index + 1);
        known[index] = row;
    };
    if (ErrorIsTerminal())
        options.progress = ShowApplyProgress;
    const LastWords lastWords([&] {
        const std::lock_guard<std::mutex> lock(rowsMutex);
        return FormatReport(known, line.format);
    });
    std::vector<ReportRow> report;
    std::vector<std::string> problems;
    const ExitStatus status = RunPlan(work, options, *plan, search, undo.get(), report, problems);
    if (options.progress)
        ShowProgress("");
    for (const std::string& problem : problems)
        PrintFailure(problem);
    if (!problems.empty())
        PrintFailure("The plan is rejected; nothing was sent.");
    else
        PrintReport(FormatReport(report, line.format));
    return status;
}
