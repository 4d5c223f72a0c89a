// Writing JSON: string literals, objects member by member, arrays. Every
// JSON text the command line and serve print or send is built with these,
// compactly (no space between members), so that each value has one form
// wherever it appears. Text must be valid UTF-8; it is written as it is
// but for what JSON must escape, so JSON keeps a device's text whole.
#pragma once

#include <string>
#include <vector>

// A JSON string literal with its quotes: `"`, `\` and the control characters
// U+0000 to U+001F and U+007F escaped (\n, \r, \t, else \u00XX).
std::string JsonString(const std::string& utf8);
// true or false.
std::string JsonBool(bool value);

// A JSON object, its members in the order added: {"ip":"10.1.2.3","serial":42}.
class JsonObject {
public:
    // A member whose value is JSON text already: a number's digits, "null",
    // JsonBool, JsonString, an object's Text(), an array.
    JsonObject& Add(const std::string& name, const std::string& json);
    JsonObject& AddString(const std::string& name, const std::string& utf8) { return Add(name, JsonString(utf8)); }
    JsonObject& AddBool(const std::string& name, bool value) { return Add(name, JsonBool(value)); }
    // Every member of `other`, in its order, after those added so far: one
    // object made of two (an event's name and a device's members).
    JsonObject& AddMembers(const JsonObject& other);

    std::string Text() const { return "{" + m_members + "}"; }

private:
    std::string m_members;  // "name":value pairs separated by commas
};

// A JSON array on one line: [1,"a",{...}], [] when empty.
std::string JsonArray(const std::vector<std::string>& values);
// The same of strings, each written as JsonString writes it: ["a","b"].
std::string JsonStringArray(const std::vector<std::string>& utf8);
// One JSON array for a person to read too: "[", each value on a line of its
// own indented by two spaces, "]" ("[]" when there is none) and a line end.
std::string JsonArrayText(const std::vector<std::string>& values);
