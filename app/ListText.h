// The device list as text for the clipboard: tab-separated columns and
// CRLF-ended lines, the form a spreadsheet pastes into cells.
#pragma once

#include <string>
#include <vector>

using TextRow = std::vector<std::wstring>;

// A heading line, then one line per row in the given order. Tabs and line
// breaks inside a text (a device's description may hold any byte) become
// spaces, so that every text stays in its own cell.
std::wstring TabSeparatedText(const TextRow& headings, const std::vector<TextRow>& rows);
