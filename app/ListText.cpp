/*
 * Builds the copied text in one string: the heading line, then the rows, all through one helper
 * that joins and cleans the cells.
 */
#include "app/ListText.h"

#include "discovery/UntrustedText.h"

namespace {

void AppendLine(std::wstring& text, const TextRow& cells, const std::vector<bool>& fromDevice)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += L'\t';
        // Columns past the end of `fromDevice` count as unmarked, so the empty vector passed for
        // the headings marks none.
        const bool deviceText = i < fromDevice.size() && fromDevice[i];
        for (const wchar_t c : deviceText ? SpreadsheetField(cells[i]) : cells[i])
            text += (c == L'\t' || c == L'\r' || c == L'\n') ? L' ' : c;
    }
    text += L"\r\n";
}

}  // namespace

std::wstring TabSeparatedText(const TextRow& headings, const std::vector<TextRow>& rows,
                              const std::vector<bool>& fromDevice)
{
    std::wstring text;
    AppendLine(text, headings, {});
    for (const TextRow& row : rows)
        AppendLine(text, row, fromDevice);
    return text;
}
