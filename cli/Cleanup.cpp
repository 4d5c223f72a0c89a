/*
 * Takes back leftovers and tells of them: before another command through PrintFailure alone, for
 * cleanup as a printed report with a failure status if some were kept.
 */
#include "cli/Cleanup.h"

#include "console/Console.h"
#include "engine/Leftovers.h"

namespace {

void Tell(const Leftovers& leftovers)
{
    for (const std::string& notice : LeftoverNotices(leftovers))
        PrintFailure(notice);
}

}  // namespace

void TakeBackLeftoversFirst() { Tell(TakeBackLeftovers()); }

ExitStatus Cleanup()
{
    const Leftovers leftovers = TakeBackLeftovers();
    PrintNow(CleanupReport(leftovers));
    if (leftovers.kept.empty())
        return ExitStatus::Done;
    // The first list is left empty because the report above has already covered it.
    Tell(Leftovers{{}, leftovers.kept});
    return ExitStatus::NotSafelyReached;
}
