// Reads arbitrary text as an apply plan. Either every problem is one
// sentence on one line that says where it is, or the plan holds only rows
// that may be sent as they are: unique MAC addresses, unique static
// addresses, static rows with all three values that pass the checks, dhcp
// rows with none.
#include "discovery/DeviceRecordText.h"
#include "engine/ApplyPlan.h"
#include "engine/CsvRecords.h"
#include "engine/CsvSeparator.h"

#include <cstdlib>
#include <set>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckProblems(const Plan& plan)
{
    unsigned lastLine = 0;
    for (const std::string& problem : plan.problems) {
        Require(!problem.empty() && problem.find('\n') == std::string::npos && problem.back() == '.');
        if (problem.compare(0, 5, "line ") != 0)
            continue;
        const unsigned line = static_cast<unsigned>(std::stoul(problem.substr(5)));
        Require(line >= lastLine && line > 0);
        lastLine = line;
    }
}

void CheckRows(const Plan& plan)
{
    Require(!plan.rows.empty());
    std::set<uint64_t> macs;
    std::set<uint32_t> addresses;
    for (const PlanRow& row : plan.rows) {
        Require(macs.insert(row.mac).second && row.macText == MacKeyAscii(row.mac));
        const SettingsChange& change = row.change;
        if (change.dhcp) {
            Require(!change.address && !change.netmask && !change.gateway);
            continue;
        }
        Require(change.address && change.netmask && change.gateway);
        Require(CheckStaticSettings(*change.address, *change.netmask, *change.gateway).empty());
        Require(addresses.insert(*change.address).second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CsvLayoutFound found = FindCsvLayout(text);
    Require(found.layout.start <= text.size() && found.layout.line >= 1);
    const CsvText csv = ReadCsvRecords(text, found.layout);
    for (std::size_t i = 1; i < csv.records.size(); ++i)
        Require(csv.records[i].line > csv.records[i - 1].line);

    const Plan plan = ReadPlan(text);
    if (plan.problems.empty())
        CheckRows(plan);
    else
        CheckProblems(plan);
    return 0;
}
