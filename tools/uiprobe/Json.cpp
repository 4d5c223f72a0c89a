#include "Json.h"

#include <cstdio>

namespace {

void appendEscape(std::string& out, unsigned unit)
{
    switch (unit) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFFu);
    out += buffer;
}

bool needsEscape(unsigned unit)
{
    return unit < 0x20 || unit == '"' || unit == '\\';
}

}  // namespace

void JsonWriter::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back())
            out_ += ',';
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    out_ += '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    out_ += '}';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    out_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    out_ += ']';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(const char* name)
{
    value(std::string(name));
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool b)
{
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::value(const std::wstring& text)
{
    separate();
    out_ += '"';
    for (const wchar_t c : text) {
        const unsigned unit = static_cast<unsigned>(c) & 0xFFFFu;
        if (needsEscape(unit) || unit > 0x7E)
            appendEscape(out_, unit);
        else
            out_ += static_cast<char>(unit);
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& text)
{
    separate();
    out_ += '"';
    for (const char c : text) {
        const unsigned unit = static_cast<unsigned char>(c);
        if (needsEscape(unit))
            appendEscape(out_, unit);
        else
            out_ += c;
    }
    out_ += '"';
    return *this;
}
