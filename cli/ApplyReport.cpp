/*
 * Turns the rows of an apply run into text for the user and into the command's exit status.
 * FormatReport writes JSON when asked and the table for any other format; both take the outcome's
 * word from OutcomeName, but only JSON carries the whole settings before and after. ApplyStatus
 * looks at the outcomes alone, so the wording and the status can change independently.
 */
#include "cli/ApplyReport.h"

#include "cli/DeviceOutput.h"
#include "cli/SettingsOutput.h"
#include "discovery/Ipv4Address.h"

namespace {

struct OutcomeEntry {
    Outcome outcome;
    const char* name;
};
const OutcomeEntry OutcomeNames[] = {
    {Outcome::NotFound, "not-found"},   {Outcome::NotConfigurable, "not-configurable"},
    {Outcome::Unreachable, "unreachable"}, {Outcome::Unreadable, "unreadable"},
    {Outcome::Refused, "refused"},       {Outcome::Applied, "applied"},
    {Outcome::Verified, "verified"},     {Outcome::Reverted, "reverted"},
    {Outcome::Lost, "lost"},             {Outcome::Unchanged, "unchanged"},
    {Outcome::NotStarted, "not-started"}, {Outcome::NotInPlan, "not-in-plan"},
    {Outcome::WouldApply, "would-apply"}, {Outcome::AddressInUse, "address-in-use"},
};

// The table's columns but the last (the detail) are padded to these widths
// and followed by two spaces.
const char* const Headings[] = {"MAC address", "IP before", "IP after", "Outcome", "Detail"};
const std::size_t Widths[] = {17, 15, 15, 16};

std::string AddressCell(const std::optional<uint32_t>& address) { return address ? DottedText(*address) : "-"; }

std::string AddressJson(const std::optional<uint32_t>& address)
{
    return address ? JsonString(DottedText(*address)) : "null";
}

std::string SettingsJson(const std::optional<NetworkConfig>& settings)
{
    return settings ? SettingsJsonObject(*settings) : "null";
}

std::string TableLine(const std::string (&cells)[5])
{
    std::string line;
    for (std::size_t i = 0; i < 4; ++i)
        line += cells[i] + std::string(Widths[i] > cells[i].size() ? Widths[i] - cells[i].size() : 0, ' ') + "  ";
    return line + cells[4] + "\n";
}

}  // namespace

const char* OutcomeName(Outcome outcome)
{
    for (const OutcomeEntry& entry : OutcomeNames) {
        if (entry.outcome == outcome)
            return entry.name;
    }
    // Reached by an outcome without a row in OutcomeNames; a new Outcome needs one, or the report
    // shows an empty word.
    return "";
}

std::string FormatReport(const std::vector<ReportRow>& rows, OutputFormat format)
{
    if (format == OutputFormat::Json) {
        std::string json = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ReportRow& row = rows[i];
            // The separator goes before each object, so no comma trails the last one; without rows
            // the result is "[]" and a newline.
            json += std::string(i == 0 ? "\n" : ",\n") + "  {\"mac\":" + JsonString(row.mac) +
                    ",\"ip_before\":" + AddressJson(row.ipBefore) + ",\"ip_after\":" + AddressJson(row.ipAfter) +
                    ",\"outcome\":" + JsonString(OutcomeName(row.outcome)) + ",\"detail\":" + JsonString(row.detail) +
                    ",\"before\":" + SettingsJson(row.before) + ",\"after\":" + SettingsJson(row.after) + "}";
        }
        return json + (rows.empty() ? "]\n" : "\n]\n");
    }
    std::string table = TableLine({Headings[0], Headings[1], Headings[2], Headings[3], Headings[4]});
    for (const ReportRow& row : rows)
        table += TableLine({row.mac, AddressCell(row.ipBefore), AddressCell(row.ipAfter), OutcomeName(row.outcome),
                            row.detail});
    return table;
}

ExitStatus ApplyStatus(const std::vector<ReportRow>& rows, bool rebooting)
{
    for (const ReportRow& row : rows) {
        switch (row.outcome) {
        case Outcome::Verified:
        case Outcome::Unchanged:
        case Outcome::WouldApply:
        case Outcome::NotInPlan:
            break;
        case Outcome::Applied:
            // Applied means success only when no reboot was to follow; with one, the row should
            // have got further.
            if (rebooting)
                return ExitStatus::PlanNotDone;
            break;
        // Outcomes not listed above count as not done, including ones added later.
        default:
            return ExitStatus::PlanNotDone;
        }
    }
    return ExitStatus::Done;
}
