#include "engine/CsvSeparator.h"

#include "engine/ValueText.h"

namespace {

const std::string NoBreakSpace = "\xC2\xA0";

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The offset just past the line end at or after `from`; the text's size
// when there is none.
std::size_t NextLine(const std::string& text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    if (text.compare(end, 2, "\r\n") == 0)
        return end + 2;
    return end < text.size() ? end + 1 : end;
}

// True for a line of nothing but separators and spaces: a blank row as
// spreadsheets save one, which is no heading.
bool IsBlankLine(const std::string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size() && !IsLineEnd(text[i]); ++i) {
        if (text.compare(i, NoBreakSpace.size(), NoBreakSpace) == 0)
            ++i;
        else if (std::string(" \t,;").find(text[i]) == std::string::npos)
            return false;
    }
    return true;
}

// The separators the record starting at `from` has between its fields
// outside quotes, each once, in the order they first appear.
std::string SeparatorsUsed(const std::string& text, std::size_t from)
{
    std::string used;
    bool quoted = false;
    for (std::size_t i = from; i < text.size() && (quoted || !IsLineEnd(text[i])); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == ';' || c == '\t') && used.find(c) == std::string::npos)
            used += c;
    }
    return used;
}

std::string LineText(unsigned line) { return "line " + std::to_string(line) + ": "; }

// The separator named by the line "sep=X" that `text` starts with.
CsvLayoutFound NamedSeparator(const std::string& text)
{
    CsvLayoutFound found;
    const std::size_t next = NextLine(text, 0);
    std::string line = text.substr(0, next);
    while (!line.empty() && IsLineEnd(line.back()))
        line.pop_back();
    if (line.size() != 5 || std::string(",;\t").find(line[4]) == std::string::npos) {
        found.error = LineText(1) + "The first line " + Quoted(line) +
                      " does not name a comma, a semicolon or a tab as the separator.";
        return found;
    }
    found.layout = {line[4], next, 2};
    return found;
}

}  // namespace

CsvLayoutFound FindCsvLayout(const std::string& text)
{
    CsvLayoutFound found;
    if (Lowered(text.substr(0, 4)) == "sep=") {
        found = NamedSeparator(text);
        if (!found.error.empty())
            return found;
    }
    CsvLayout& layout = found.layout;
    std::size_t heading = layout.start;
    unsigned line = layout.line;
    for (; heading < text.size() && IsBlankLine(text, heading); ++line)
        heading = NextLine(text, heading);
    const std::string used = SeparatorsUsed(text, heading);
    const std::size_t firstUsed = used.find_first_of(",;");
    const std::size_t lastUsed = used.find_last_of(",;");
    if (layout.start > 0) {
        if (firstUsed != std::string::npos && used.find(layout.separator) == std::string::npos)
            found.error = LineText(line) + "The first line names " + SeparatorName(layout.separator) +
                          " as the separator, but the heading row uses " + SeparatorName(used[firstUsed]) + ".";
    } else if (firstUsed != lastUsed) {
        found.error = LineText(line) + "The heading row separates its columns with both " +
                      SeparatorName(used[firstUsed]) + " and " + SeparatorName(used[lastUsed]) +
                      "; a plan uses one separator throughout (commas, semicolons or tabs).";
    } else if (firstUsed != std::string::npos) {
        layout.separator = used[firstUsed];
    } else if (!used.empty()) {
        layout.separator = '\t';  // the only one left
    }
    return found;
}

const char* SeparatorName(char separator)
{
    switch (separator) {
    case ';': return "semicolons";
    case '\t': return "tabs";
    default: return "commas";
    }
}
