// Writing CSV as RFC 4180 has it, for the command line and serve alike:
// fields separated by commas, each record ending in CR LF.
#pragma once

#include <string>
#include <vector>

// A field: quoted (with doubled quotes) when it holds a comma, a quote, CR
// or LF; else as it is.
std::string CsvField(const std::string& text);
// A record: each field as CsvField writes it, separated by commas, and CR LF.
std::string CsvRecordText(const std::vector<std::string>& fields);
