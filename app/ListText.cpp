#include "app/ListText.h"

namespace {

void AppendLine(std::wstring& text, const TextRow& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += L'\t';
        for (const wchar_t c : cells[i])
            text += (c == L'\t' || c == L'\r' || c == L'\n') ? L' ' : c;
    }
    text += L"\r\n";
}

}  // namespace

std::wstring TabSeparatedText(const TextRow& headings, const std::vector<TextRow>& rows)
{
    std::wstring text;
    AppendLine(text, headings);
    for (const TextRow& row : rows)
        AppendLine(text, row);
    return text;
}
