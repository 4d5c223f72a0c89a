/*
 * Turns a plan's raw bytes into UTF-8, choosing by the first bytes. PlanAsUtf8 sends text with a
 * UTF-16 mark through FromUtf16, refuses what looks like UTF-16 without one, and passes the rest
 * on unchanged but for a UTF-8 mark. When `error` is set, `text` is empty.
 */
#include "engine/PlanEncoding.h"

#include "engine/CodePages.h"

#include <cstdint>

namespace {

const std::string Utf8Mark = "\xEF\xBB\xBF";
const std::string Utf16LittleMark = "\xFF\xFE";
const std::string Utf16BigMark = "\xFE\xFF";

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The line that the end of `text` is on, counting line ends as the CSV
// reader does (CR LF, LF or CR).
unsigned LineAtEnd(const std::string& text)
{
    unsigned line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text.compare(i, 2, "\r\n") != 0))
            ++line;
    }
    return line;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-16 text after its byte order mark, in UTF-8.
PlanUtf8 FromUtf16(const std::string& bytes, bool bigEndian)
{
    PlanUtf8 plan;
    // The mark is two bytes itself, so an odd total means the last unit lacks a byte.
    if (bytes.size() % 2 != 0) {
        plan.error = "The plan is UTF-16 text (by its byte order mark) but ends in half a character.";
        return plan;
    }
    const auto unitAt = [&bytes, bigEndian](std::size_t i) {
        // Through uint8_t, so that a byte from 0x80 up does not turn negative and spoil the
        // combined unit.
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t c = unitAt(i);
        if (IsHighSurrogate(c) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // loop's own step passes the first half, the extra one the second.
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            // The line is counted in the text converted so far, so this has to come before the
            // text is cleared.
            plan.error = "line " + std::to_string(LineAtEnd(plan.text)) +
                         ": A broken UTF-16 character (half of a surrogate pair).";
            plan.text.clear();
            return plan;
        }
        AppendUtf8(plan.text, c);
    }
    return plan;
}

}  // namespace

PlanUtf8 PlanAsUtf8(const std::string& bytes)
{
    PlanUtf8 plan;
    if (StartsWith(bytes, Utf16LittleMark) || StartsWith(bytes, Utf16BigMark))
        plan = FromUtf16(bytes, StartsWith(bytes, Utf16BigMark));
    else if (bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0'))
        plan.error = "The plan looks like UTF-16 text without a byte order mark; save it as UTF-8, or as UTF-16 "
                     "with its mark.";
    else
        plan.text = bytes;
    // A mark in UTF-8 (also one written twice, before and after conversion).
    if (StartsWith(plan.text, Utf8Mark))
        plan.text.erase(0, Utf8Mark.size());
    return plan;
}
