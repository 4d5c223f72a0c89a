/*
 * Turns what was seen of one device after its restart into an outcome and the sentence that
 * explains it. The checks run in a fixed order: seen away, back as planned, settings read,
 * settings compared. Each one relies on those before it having passed, so the first that fails
 * decides the outcome.
 */
#include "engine/Verification.h"

#include "engine/ValueText.h"
#include "discovery/Ipv4Address.h"

namespace {

std::string Joined(const std::vector<std::string>& phrases)
{
    std::string text;
    // Three phrases a, b, c become "a, b and c", two become "a and b"; an empty list gives an
    // empty text.
    for (std::size_t i = 0; i < phrases.size(); ++i)
        text += (i == 0 ? "" : i + 1 == phrases.size() ? " and " : ", ") + phrases[i];
    return text;
}

VerifiedRow Lost(const SettingsChange& planned, const RestartEvents& events, unsigned verifyWaitMs)
{
    const std::string within = " within " + SecondsText(verifyWaitMs) + " s of the reboots.";
    // Without a planned address (a dhcp row) there is none to name in the sentence, so this must
    // be ruled out before the address is dereferenced below.
    if (!planned.address)
        return {Outcome::Lost, std::nullopt, "Did not answer the discovery again" + within};
    if (!events.elsewhere)
        return {Outcome::Lost, std::nullopt, "Did not answer from " + DottedText(*planned.address) + within};
    return {Outcome::Lost, events.elsewhere,
            "Answered from " + DottedText(*events.elsewhere) + ", not from " + DottedText(*planned.address) + "," +
                within};
}

}  // namespace

VerifiedRow VerificationOutcome(const SettingsChange& planned, const RestartEvents& events, unsigned verifyWaitMs)
{
    if (!events.seenAway)
        return {Outcome::Applied, events.lastSeen,
                "It answered throughout the " + SecondsText(verifyWaitMs) +
                    " s of the verification: its restart was not seen, so its settings are not confirmed."};
    if (!events.back)
        return Lost(planned, events, verifyWaitMs);
    const std::string back = "Answered from " + DottedText(*events.back) + " after its restart";
    if (events.readFailure) {
        const Outcome outcome =
            events.readFailure->status == ExitStatus::NotSettings ? Outcome::Unreadable : Outcome::Unreachable;
        return {outcome, events.back, back + ", but its settings could not be read back: " +
                                          events.readFailure->sentence};
    }
    // A device that is back with neither settings nor a read failure gets the made-up difference
    // "no settings", so it ends as reverted and can't pass as verified.
    const std::vector<std::string> differences =
        events.readBack ? SettingsDifferences(planned, *events.readBack) : std::vector<std::string>{"no settings"};
    if (differences.empty())
        return {Outcome::Verified, events.back, back + " with the planned settings."};
    return {Outcome::Reverted, events.back, back + ", but with " + Joined(differences) + "."};
}
