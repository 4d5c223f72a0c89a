/*
 * Builds CSV text from plain strings: the fields a and b,c become the record a,"b,c" with its line
 * end, and no fields give the line end alone.
 */
#include "engine/CsvWriter.h"

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvRecordText(const std::vector<std::string>& fields)
{
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i)
        record += (i == 0 ? "" : ",") + CsvField(fields[i]);
    return record + "\r\n";
}
