/*
 * Puts what was taken back, and what was not, into words for the user. LeftoverNotices joins each
 * group into one sentence, its changes separated by semicolons, while CleanupReport gives each
 * change its own line.
 */
#include "engine/Leftovers.h"

std::vector<std::string> LeftoverNotices(const Leftovers& leftovers)
{
    std::vector<std::string> notices;
    std::string taken;
    for (const std::string& change : leftovers.takenBack)
        taken += (taken.empty() ? "" : "; ") + change;
    if (!taken.empty())
        notices.push_back("Took back what an earlier run left on this host: " + taken + ".");
    std::string kept;
    for (const KeptChange& change : leftovers.kept)
        kept += (kept.empty() ? "" : "; ") + change.change + " (" + change.why + ")";
    if (!kept.empty())
        notices.push_back("What an earlier run left on this host could not be taken back: " + kept +
                          ". Run sondar-cli cleanup as root.");
    return notices;
}

std::string CleanupReport(const Leftovers& leftovers)
{
    // Both lists must be empty: with only kept changes the report stays empty instead of claiming
    // there was nothing.
    if (leftovers.takenBack.empty() && leftovers.kept.empty())
        return "Nothing to take back.\n";
    std::string report;
    for (const std::string& change : leftovers.takenBack)
        report += "Took back " + change + ".\n";
    return report;
}
