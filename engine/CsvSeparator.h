// Which separator CSV text uses, as spreadsheets save it: commas, or
// semicolons where the comma is the decimal mark, or tabs ("Unicode text"),
// possibly named by a first line "sep=X" as Excel writes and reads it.
#pragma once

#include "engine/CsvRecords.h"

#include <string>

struct CsvLayoutFound {
    CsvLayout layout;
    // Empty when the separator is known; else one sentence that starts with
    // its line ("line 1: ..."), saying why not.
    std::string error;
};

// After a first line "sep=X" (X a comma, a semicolon or a tab), the records
// start on the next line and X separates their fields. Otherwise the heading
// row (the first line with more than separators and spaces) tells: the
// semicolon or the comma when it uses one of them between its fields outside
// quotes (not both), else the tab when it uses one, else the comma. Tabs
// beside commas or semicolons are the padding of a cell.
CsvLayoutFound FindCsvLayout(const std::string& text);

// "commas", "semicolons" or "tabs".
const char* SeparatorName(char separator);
