/*
 * Presents the result of applying a plan, as a table for people or as JSON, and reduces it to an
 * exit status. FormatReport builds the whole report, ReportRowJson gives one row by itself, and
 * both take their outcome names from the same table. ApplyStatus judges the outcomes alone and
 * does not depend on the format.
 */
#include "engine/ApplyReport.h"

#include "engine/DeviceOutput.h"
#include "engine/JsonWriter.h"
#include "engine/SettingsOutput.h"
#include "discovery/Ipv4Address.h"

namespace {

struct OutcomeEntry {
    Outcome outcome;
    const char* name;
};
// An outcome without an entry here gets an empty name in both formats.
const OutcomeEntry OutcomeNames[] = {
    {Outcome::NotFound, "not-found"},   {Outcome::NotConfigurable, "not-configurable"},
    {Outcome::Unreachable, "unreachable"}, {Outcome::Unreadable, "unreadable"},
    {Outcome::Refused, "refused"},       {Outcome::Applied, "applied"},
    {Outcome::Verified, "verified"},     {Outcome::Reverted, "reverted"},
    {Outcome::Lost, "lost"},             {Outcome::Unchanged, "unchanged"},
    {Outcome::NotStarted, "not-started"}, {Outcome::NotInPlan, "not-in-plan"},
    {Outcome::WouldApply, "would-apply"}, {Outcome::AddressInUse, "address-in-use"},
    {Outcome::WrittenNotRebooted, "written-not-rebooted"},
};

// Padded to the widths the outcomes' names and the addresses need.
const std::vector<TableColumn> Columns = {
    {"MAC address", 17}, {"IP before", 15}, {"IP after", 15}, {"Outcome", 16}, {"Detail", 0}};

std::string AddressCell(const std::optional<uint32_t>& address) { return address ? DottedText(*address) : "-"; }

std::string AddressJson(const std::optional<uint32_t>& address)
{
    // The bare word null, not a quoted string, so a reader of the JSON can tell a missing address
    // from text; the table shows "-" instead.
    return address ? JsonString(DottedText(*address)) : "null";
}

std::string SettingsJson(const std::optional<NetworkConfig>& settings)
{
    return settings ? SettingsJsonObject(*settings) : "null";
}

}  // namespace

const char* OutcomeName(Outcome outcome)
{
    for (const OutcomeEntry& entry : OutcomeNames) {
        if (entry.outcome == outcome)
            return entry.name;
    }
    return "";
}

JsonObject ReportRowJsonObject(const ReportRow& row)
{
    // Add takes text that is already JSON, such as null or an object, while AddString is given the
    // plain text of a value.
    return JsonObject()
        .AddString("mac", row.mac)
        .Add("ip_before", AddressJson(row.ipBefore))
        .Add("ip_after", AddressJson(row.ipAfter))
        .AddString("outcome", OutcomeName(row.outcome))
        .AddString("detail", row.detail)
        .Add("before", SettingsJson(row.before))
        .Add("after", SettingsJson(row.after));
}

std::string ReportRowJson(const ReportRow& row) { return ReportRowJsonObject(row).Text(); }

std::string FormatReport(const std::vector<ReportRow>& rows, OutputFormat format)
{
    if (format == OutputFormat::Json) {
        std::vector<std::string> objects;
        for (const ReportRow& row : rows)
            objects.push_back(ReportRowJson(row));
        return JsonArrayText(objects);
    }
    std::string table = TableHeadingText(Columns);
    // The cells must follow the order of Columns.
    for (const ReportRow& row : rows)
        table += TableLineText(Columns, {row.mac, AddressCell(row.ipBefore), AddressCell(row.ipAfter),
                                         OutcomeName(row.outcome), row.detail});
    return table;
}

// Done unless some row falls short, so an empty list is Done.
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
            // Where a reboot was part of the work, Applied means that the row stopped short of
            // Verified; without one it is as far as a row is expected to get.
            if (rebooting)
                return ExitStatus::PlanNotDone;
            break;
        // Catches the remaining outcomes, such as Refused or AddressInUse, and any added later
        // until it is listed above as a success.
        default:
            return ExitStatus::PlanNotDone;
        }
    }
    return ExitStatus::Done;
}
