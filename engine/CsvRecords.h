// Reading RFC 4180 text: records of fields separated by commas (or the
// semicolons or tabs that spreadsheets write in some places), a field in
// double quotes when it holds the separator, a quote (doubled) or a line
// break. Lines may end in CR LF, LF alone or CR alone (as older Mac
// programs write them); a record's line is where it starts, so that
// messages can point a user at it.
#pragma once

#include <string>
#include <vector>

struct CsvRecord {
    unsigned line = 0;  // 1 for the first line of the text
    std::vector<std::string> fields;
};

struct CsvText {
    std::vector<CsvRecord> records;  // blank lines are left out
    // Empty when the whole text could be read; else one sentence that starts
    // with the line ("line 7: ..."), and `records` holds those before it.
    std::string error;
};

// Where the records start and what separates their fields.
struct CsvLayout {
    char separator = ',';
    std::size_t start = 0;  // the offset of the first record's line
    unsigned line = 1;      // the number of that line
};

CsvText ReadCsvRecords(const std::string& text, const CsvLayout& layout = {});
