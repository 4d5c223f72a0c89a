#include "engine/ApplyPlan.h"

#include "engine/CsvRecords.h"
#include "engine/SettingsInput.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <map>

namespace {

enum Column { Mac, Mode, Address, Netmask, Gateway, ColumnCount };
const char* const ColumnNames[ColumnCount] = {"mac", "mode", "address", "netmask", "gateway"};
const char* const ColumnList = "mac, mode, address, netmask and gateway";

// Spreadsheets pad cells; spaces and tabs around a value mean nothing.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> Given(const std::string& cell) { return cell.empty() ? std::nullopt : std::optional(cell); }

std::string LineText(unsigned line) { return "line " + std::to_string(line) + ": "; }

class PlanReader {
public:
    Plan Read(const std::string& text);

private:
    void Problem(unsigned line, const std::string& sentence) { m_plan.problems.push_back(LineText(line) + sentence); }
    bool ReadHeading(const CsvRecord& heading);
    void ReadRow(const CsvRecord& record);

    Plan m_plan;
    int m_columnOf[ColumnCount] = {};           // each column's place in a record
    std::size_t m_fieldCount = 0;
    std::map<uint64_t, unsigned> m_macLines;      // the line of each planned MAC address
    std::map<uint32_t, unsigned> m_addressLines;  // the line of each planned static address
};

Plan PlanReader::Read(const std::string& text)
{
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    const CsvText csv = ReadCsvRecords(text.compare(0, 3, byteOrderMark) == 0 ? text.substr(3) : text);
    if (csv.records.empty() && csv.error.empty()) {
        m_plan.problems.push_back(std::string("The plan is empty: it needs a heading row naming the columns ") +
                                  ColumnList + ", and a row for each device.");
        return m_plan;
    }
    if (!csv.records.empty() && ReadHeading(csv.records.front())) {
        for (std::size_t i = 1; i < csv.records.size(); ++i)
            ReadRow(csv.records[i]);
        if (csv.records.size() == 1 && csv.error.empty())
            m_plan.problems.push_back("The plan has a heading row but no row for a device.");
    }
    if (!csv.error.empty())
        m_plan.problems.push_back(csv.error);
    return m_plan;
}

bool PlanReader::ReadHeading(const CsvRecord& heading)
{
    std::fill(std::begin(m_columnOf), std::end(m_columnOf), -1);
    m_fieldCount = heading.fields.size();
    std::string unknown;
    for (std::size_t i = 0; i < heading.fields.size(); ++i) {
        const std::string name = Lowered(Trimmed(heading.fields[i]));
        const auto known = std::find(std::begin(ColumnNames), std::end(ColumnNames), name);
        if (known == std::end(ColumnNames)) {
            unknown += (unknown.empty() ? "" : ", ") + Quoted(heading.fields[i]);
        } else if (m_columnOf[known - ColumnNames] >= 0) {
            Problem(heading.line, "The heading names the column " + name + " twice.");
        } else {
            m_columnOf[known - ColumnNames] = static_cast<int>(i);
        }
    }
    std::string missing;
    for (int column = 0; column < ColumnCount; ++column) {
        if (m_columnOf[column] < 0)
            missing += std::string(missing.empty() ? "" : ", ") + ColumnNames[column];
    }
    if (!unknown.empty() || !missing.empty())
        Problem(heading.line, "The heading row must name the columns " + std::string(ColumnList) +
                                  (missing.empty() ? "" : "; missing: " + missing) +
                                  (unknown.empty() ? "" : "; unknown: " + unknown) + ".");
    return m_plan.problems.empty();
}

void PlanReader::ReadRow(const CsvRecord& record)
{
    if (record.fields.size() != m_fieldCount) {
        Problem(record.line, std::to_string(record.fields.size()) + " fields where the heading row has " +
                                 std::to_string(m_fieldCount) + ".");
        return;
    }
    std::string cells[ColumnCount];
    for (int column = 0; column < ColumnCount; ++column)
        cells[column] = Trimmed(record.fields[static_cast<std::size_t>(m_columnOf[column])]);

    PlanRow row;
    row.line = record.line;
    const std::optional<uint64_t> mac = ParseMacAddress(cells[Mac]);
    if (!mac) {
        Problem(record.line, "The MAC address " + Quoted(cells[Mac]) +
                                 " is not six pairs of hexadecimal digits (00-1A-2B-3C-4D-5E).");
        return;
    }
    row.mac = *mac;
    row.macText = MacKeyAscii(*mac);
    const auto [planned, isNew] = m_macLines.emplace(row.mac, row.line);
    if (!isNew) {
        Problem(record.line, "The MAC address " + row.macText + " is already planned on line " +
                                 std::to_string(planned->second) + ".");
        return;
    }
    // A plan is checked whole before any device is read: a static row gives
    // all three addresses.
    const SettingsRead settings = ReadSettingsChange(
        {Given(cells[Mode]), Given(cells[Address]), Given(cells[Netmask]), Given(cells[Gateway]), true});
    if (!settings.problems.empty()) {
        Problem(record.line, settings.problems.front().sentence);
        return;
    }
    row.change = settings.change;
    if (row.change.address) {
        const auto [taken, isFree] = m_addressLines.emplace(*row.change.address, row.line);
        if (!isFree) {
            Problem(record.line, "The address " + DottedText(*row.change.address) + " is already planned on line " +
                                     std::to_string(taken->second) + ".");
            return;
        }
    }
    m_plan.rows.push_back(std::move(row));
}

}  // namespace

Plan ReadPlan(const std::string& text) { return PlanReader().Read(text); }
