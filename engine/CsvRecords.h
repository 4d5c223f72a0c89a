// Reading RFC 4180 text: records of fields separated by commas, a field in
// double quotes when it holds a comma, a quote (doubled) or a line break.
// Lines may end in CR LF or LF alone; a record's line is where it starts, so
// that messages can point a user at it.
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

CsvText ReadCsvRecords(const std::string& text);
