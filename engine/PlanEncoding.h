// A plan's bytes as the UTF-8 text that the plan reader reads: spreadsheets
// save "CSV UTF-8" with a byte order mark and "Unicode text" as UTF-16 with
// one, little- or big-endian.
#pragma once

#include <string>

struct PlanUtf8 {
    std::string text;
    // Empty when `text` holds the whole plan; else one sentence (starting
    // with its line when it has one) saying why it cannot be read.
    std::string error;
};

// UTF-16 with its byte order mark converted to UTF-8; UTF-8's byte order
// mark left out; other bytes as they are (checked as UTF-8 by what reads
// each value). UTF-16 that ends in half a code unit or holds half of a
// surrogate pair is refused, and so is text that looks like UTF-16 without a
// mark (a zero byte beside the first character), which would otherwise be
// read as a heading of unknown names.
PlanUtf8 PlanAsUtf8(const std::string& bytes);
