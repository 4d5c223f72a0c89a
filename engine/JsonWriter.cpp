/*
 * Builds JSON by joining strings. JsonString does the escaping, for member names and string values
 * alike; the object and array functions put finished JSON text together and do not check it, so a
 * raw string handed to them as a value would break the result.
 */
#include "engine/JsonWriter.h"

#include <cstdio>

std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters below 0x20; as unsigned they are copied whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonBool(bool value) { return value ? "true" : "false"; }

JsonObject& JsonObject::Add(const std::string& name, const std::string& json)
{
    // Empty members mean this is the first, which takes no comma. A name added twice is written
    // twice.
    m_members += (m_members.empty() ? "" : ",") + JsonString(name) + ":" + json;
    return *this;
}

JsonObject& JsonObject::AddMembers(const JsonObject& other)
{
    // Without this test an empty `other` would leave a comma with nothing after it.
    if (!other.m_members.empty())
        m_members += (m_members.empty() ? "" : ",") + other.m_members;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i == 0 ? "" : ",") + values[i];
    return out + "]";
}

std::string JsonStringArray(const std::vector<std::string>& utf8)
{
    std::vector<std::string> values;
    for (const std::string& text : utf8)
        values.push_back(JsonString(text));
    return JsonArray(values);
}

std::string JsonArrayText(const std::vector<std::string>& values)
{
    if (values.empty())
        return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += "  " + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    return out + "]\n";
}
