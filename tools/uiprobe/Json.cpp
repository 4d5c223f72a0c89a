/*
 * Appends JSON tokens to one growing string, while a stack with one flag per open container
 * decides where commas go. Values, keys and opening brackets first pass through Separate, which
 * writes a comma unless the container is still empty or a key has just been written. Each End call
 * pops the flag that its Begin pushed, so the calls must pair up.
 */
#include "Json.h"

#include <cstdio>

namespace {

void AppendEscape(std::string& out, unsigned unit)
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

bool NeedsEscape(unsigned unit)
{
    return unit < 0x20 || unit == '"' || unit == '\\';
}

}  // namespace

void JsonWriter::Separate()
{
    // In {"a":1,"b":2} the first key clears the empty flag, the 1 uses up m_afterKey and so gets
    // no comma, and the second key writes the comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.empty()) {
        if (!m_empty.back())
            m_out += ',';
        m_empty.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    Separate();
    m_out += '{';
    m_empty.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    m_out += '}';
    m_empty.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    Separate();
    m_out += '[';
    m_empty.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    m_out += ']';
    m_empty.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(const char* name)
{
    Value(std::string(name));
    // The flag is set only after Value has run, because the Separate inside Value would use it up.
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::Value(bool b)
{
    Separate();
    m_out += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    Separate();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::Value(const std::wstring& text)
{
    Separate();
    m_out += '"';
    for (const wchar_t c : text) {
        const unsigned unit = static_cast<unsigned>(c) & 0xFFFFu;
        if (NeedsEscape(unit) || unit > 0x7E)
            AppendEscape(m_out, unit);
        else
            m_out += static_cast<char>(unit);
    }
    m_out += '"';
    return *this;
}

JsonWriter& JsonWriter::Value(const std::string& text)
{
    Separate();
    m_out += '"';
    for (const char c : text) {
        const unsigned unit = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
        if (NeedsEscape(unit))
            AppendEscape(m_out, unit);
        else
            m_out += c;
    }
    m_out += '"';
    return *this;
}
