/*
 * Turns the bytes of a plan into checked rows, or into a list of problems. The text passes through
 * stages: conversion to UTF-8, finding the CSV layout, splitting into records, trimming, then the
 * heading and the rows. An unreadable encoding, layout or heading ends the work, while a bad row
 * is only left out, so that one pass can report the problems of many rows. The heading must be
 * read before the rows, because it sets the column places and the field count that ReadRow and
 * CheckFieldCount depend on.
 */
#include "engine/ApplyPlan.h"

#include "engine/CsvRecords.h"
#include "engine/CsvSeparator.h"
#include "engine/PlanEncoding.h"
#include "engine/SettingsInput.h"
#include "engine/ValueText.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <map>

namespace {

// The values index ColumnNames, m_columnOf and a row's cells, so their order must match that of
// ColumnNames.
enum Column { Mac, Mode, Address, Netmask, Gateway, ColumnCount };
const char* const ColumnNames[ColumnCount] = {"mac", "mode", "address", "netmask", "gateway"};
const char* const ColumnList = "mac, mode, address, netmask and gateway";

const std::string NoBreakSpace = "\xC2\xA0";

// The length of the space at `at`, or of the one that ends just before
// `end`: 1 for a space or a tab, 2 for a no-break space (U+00A0), else 0.
std::size_t SpaceAt(const std::string& text, std::size_t at)
{
    // compare() accepts `at` equal to the text's size but throws beyond it. Trimmed keeps to that,
    // as it advances only by the length of a space it has found.
    if (text.compare(at, NoBreakSpace.size(), NoBreakSpace) == 0)
        return NoBreakSpace.size();
    return at < text.size() && (text[at] == ' ' || text[at] == '\t') ? 1 : 0;
}

std::size_t SpaceBefore(const std::string& text, std::size_t end)
{
    if (end >= NoBreakSpace.size() && text.compare(end - NoBreakSpace.size(), NoBreakSpace.size(), NoBreakSpace) == 0)
        return NoBreakSpace.size();
    return end >= 1 && (text[end - 1] == ' ' || text[end - 1] == '\t') ? 1 : 0;
}

// Spreadsheets pad cells; spaces, tabs and no-break spaces around a value
// mean nothing.
std::string Trimmed(const std::string& text)
{
    std::size_t first = 0;
    while (const std::size_t length = SpaceAt(text, first))
        first += length;
    std::size_t end = text.size();
    // The test against `first` stops a cell of spaces alone from being cut twice: for two spaces
    // `first` and `end` are both 2, which gives an empty string. For " a " they become 1 and 2,
    // which gives "a".
    while (end > first && SpaceBefore(text, end) > 0)
        end -= SpaceBefore(text, end);
    return text.substr(first, end - first);
}

// The record with each field trimmed; nothing for a row that is all empty
// (spreadsheets save one for each blank row they hold).
std::optional<CsvRecord> TrimmedRecord(CsvRecord record)
{
    bool empty = true;
    for (std::string& field : record.fields) {
        field = Trimmed(field);
        empty = empty && field.empty();
    }
    return empty ? std::nullopt : std::optional<CsvRecord>(std::move(record));
}

// An empty cell becomes a value not given, so ReadSettingsChange can tell it from a wrong one.
std::optional<std::string> Given(const std::string& cell) { return cell.empty() ? std::nullopt : std::optional(cell); }

std::string LineText(unsigned line) { return "line " + std::to_string(line) + ": "; }

// Reads one text only: the problems, rows and line maps gather in the members and are not reset,
// so each plan needs a new reader.
class PlanReader {
public:
    Plan Read(const std::string& bytes);

private:
    void Problem(unsigned line, const std::string& sentence) { m_plan.problems.push_back(LineText(line) + sentence); }
    void ReadRecords(const std::vector<CsvRecord>& records, bool whole);
    bool ReadHeading(const CsvRecord& heading);
    bool CheckFieldCount(const CsvRecord& record);
    void ReadRow(const CsvRecord& record);

    Plan m_plan;
    char m_separator = ',';
    int m_columnOf[ColumnCount] = {};           // each column's place in a record
    std::size_t m_fieldCount = 0;                 // the heading's, up to its last named column
    std::map<uint64_t, unsigned> m_macLines;      // the line of each planned MAC address
    std::map<uint32_t, unsigned> m_addressLines;  // the line of each planned static address
};

Plan PlanReader::Read(const std::string& bytes)
{
    const PlanUtf8 utf8 = PlanAsUtf8(bytes);
    // The layout is looked for only in text that converted, so at most one of the two errors is
    // set.
    const CsvLayoutFound found = utf8.error.empty() ? FindCsvLayout(utf8.text) : CsvLayoutFound{};
    if (!utf8.error.empty() || !found.error.empty()) {
        m_plan.problems.push_back(utf8.error.empty() ? found.error : utf8.error);
        return m_plan;
    }
    m_separator = found.layout.separator;
    const CsvText csv = ReadCsvRecords(utf8.text, found.layout);
    std::vector<CsvRecord> records;
    // Blank rows go before the heading is looked for, so the first record left is the heading even
    // below empty lines. Each record keeps its own line number, so problems still point into the
    // text as it came.
    for (const CsvRecord& record : csv.records) {
        if (std::optional<CsvRecord> trimmed = TrimmedRecord(record))
            records.push_back(std::move(*trimmed));
    }
    // The records are read even when the CSV text broke off with an error, so their problems are
    // reported as well; the error itself follows them.
    ReadRecords(records, csv.error.empty());
    if (!csv.error.empty())
        m_plan.problems.push_back(csv.error);
    return m_plan;
}

// The heading and the rows; `whole` when they are all the text holds.
void PlanReader::ReadRecords(const std::vector<CsvRecord>& records, bool whole)
{
    // Emptiness is reported only for text that was read whole; otherwise the CSV error already
    // explains why there are no records.
    if (records.empty() && whole) {
        m_plan.problems.push_back(std::string("The plan is empty: it needs a heading row naming the columns ") +
                                  ColumnList + ", and a row for each device.");
        return;
    }
    if (records.empty() || !ReadHeading(records.front()))
        return;
    for (std::size_t i = 1; i < records.size(); ++i)
        ReadRow(records[i]);
    if (records.size() == 1 && whole)
        m_plan.problems.push_back("The plan has a heading row but no row for a device.");
}

bool PlanReader::ReadHeading(const CsvRecord& heading)
{
    // -1 marks a column not named yet, since 0 is a valid place.
    std::fill(std::begin(m_columnOf), std::end(m_columnOf), -1);
    // Spreadsheets save the empty columns after the last one used.
    m_fieldCount = heading.fields.size();
    // Ends before the count reaches 0, because TrimmedRecord let no record through without a
    // filled field. Five names followed by two empty fields give 7, then 5.
    while (heading.fields[m_fieldCount - 1].empty())
        --m_fieldCount;
    std::string unknown;
    for (std::size_t i = 0; i < m_fieldCount; ++i) {
        const std::string name = Lowered(heading.fields[i]);
        const auto known = std::find(std::begin(ColumnNames), std::end(ColumnNames), name);
        // An empty field between two named ones counts as an unknown name too; only those at the
        // end are forgiven.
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
    // Covers a column named twice as well, which leaves `unknown` and `missing` empty. It works
    // because no problem has been recorded before the heading is read.
    return m_plan.problems.empty();
}

// A row has the heading's fields, and beyond them empty ones only. A row
// with fewer whose text holds another separator is said to use that one.
bool PlanReader::CheckFieldCount(const CsvRecord& record)
{
    const std::vector<std::string>& fields = record.fields;
    const std::size_t count = fields.size();
    // The count is compared first because the iterator after it would otherwise point past the
    // end. With 5 heading columns, 7 fields pass if the last two are empty, but 6 fields with text
    // in the sixth do not.
    if (count >= m_fieldCount && std::all_of(fields.begin() + static_cast<std::ptrdiff_t>(m_fieldCount),
                                             fields.end(), [](const std::string& field) { return field.empty(); }))
        return true;
    std::string sentence = std::to_string(count) + (count == 1 ? " field" : " fields") +
                           " where the heading row has " + std::to_string(m_fieldCount);
    for (const char other : {',', ';', '\t'}) {
        const auto holds = [other](const std::string& field) { return field.find(other) != std::string::npos; };
        // Under a heading split by semicolons, the row "a,b,c,d,e" arrives as 1 field that holds
        // commas, so the sentence names both separators. A row with too many fields gets no such
        // hint.
        if (count < m_fieldCount && other != m_separator && std::any_of(fields.begin(), fields.end(), holds)) {
            sentence += std::string(": its columns seem separated by ") + SeparatorName(other) +
                        ", the heading row's by " + SeparatorName(m_separator);
            break;
        }
    }
    Problem(record.line, sentence + ".");
    return false;
}

void PlanReader::ReadRow(const CsvRecord& record)
{
    if (!CheckFieldCount(record))
        return;
    std::string cells[ColumnCount];
    // Each place is below m_fieldCount, and CheckFieldCount has made sure that the record has at
    // least that many fields.
    for (int column = 0; column < ColumnCount; ++column)
        cells[column] = record.fields[static_cast<std::size_t>(m_columnOf[column])];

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
    // emplace leaves an earlier entry alone, so `planned` then points to the first line with this
    // MAC address. The address is entered before the settings are checked: a row whose settings
    // are wrong still makes a later row for the same device a duplicate.
    const auto [planned, isNew] = m_macLines.emplace(row.mac, row.line);
    if (!isNew) {
        Problem(record.line, "The MAC address " + row.macText + " is already planned on line " +
                                 std::to_string(planned->second) + ".");
        return;
    }
    // A plan is checked whole before any device is read: a static row gives
    // all three addresses.
    const SettingsChangeRead settings = ReadSettingsChange(
        {Given(cells[Mode]), Given(cells[Address]), Given(cells[Netmask]), Given(cells[Gateway]), true});
    if (!settings.problems.empty()) {
        // Only the first problem of a row's settings is reported, which keeps it to one sentence
        // per row.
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
    // Reached only when every check has passed, but an earlier row may have failed: `rows` can be
    // filled while `problems` is not empty, so callers must look at `problems` first.
    m_plan.rows.push_back(std::move(row));
}

}  // namespace

Plan ReadPlan(const std::string& bytes) { return PlanReader().Read(bytes); }
