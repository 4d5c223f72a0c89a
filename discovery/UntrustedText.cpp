#include "discovery/UntrustedText.h"

#include <cstdio>

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// A decimal number a spreadsheet reads as one: an optional sign, digits and
// at most one decimal point, with at least one digit.
template <class Text>
bool IsNumber(const Text& text)
{
    std::size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const auto c = static_cast<char32_t>(text[at]);
        if (IsDigit(c))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// What a spreadsheet may take for the start of a formula, or that hides one
// behind a line break or a tab.
bool StartsFormula(char32_t c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string EscapedCharacter(char32_t c)
{
    char escaped[8] = {};
    if (c == '\\')
        return "\\\\";
    if (IsControl(c))
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
    else if (IsBidiControl(c))
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
    return escaped;
}

template <class Text>
Text SpreadsheetField(const Text& text)
{
    using Char = typename Text::value_type;
    Text field;
    if (!text.empty() && StartsFormula(static_cast<char32_t>(text[0])) && !IsNumber(text))
        field += Char('\'');
    for (const Char c : text) {
        const std::string escaped = EscapedCharacter(static_cast<char32_t>(c));
        if (escaped.empty())
            field += c;
        for (const char ascii : escaped)
            field += static_cast<Char>(ascii);
    }
    return field;
}

template std::u32string SpreadsheetField(const std::u32string& text);
template std::wstring SpreadsheetField(const std::wstring& text);
