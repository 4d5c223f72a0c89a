// The device list as text for the clipboard: tab-separated columns and
// CRLF-ended lines, the form a spreadsheet pastes into cells.
#pragma once

#include <string>
#include <vector>

using TextRow = std::vector<std::wstring>;

// A heading line, then one line per row in the given order. A cell of a
// column marked in `fromDevice` holds text the device supplied (its
// description may hold any byte): it is written as SpreadsheetField
// (discovery/UntrustedText.h) writes it, escaped and never a formula. In
// every other cell tabs and line breaks become spaces, so that every text
// stays in its own cell.
std::wstring TabSeparatedText(const TextRow& headings, const std::vector<TextRow>& rows,
                              const std::vector<bool>& fromDevice = {});
