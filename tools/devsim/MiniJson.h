// A small JSON reader for the requests a device receives: enough to take the
// method, the id and the parameters out of one request text. Pure logic.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devsim {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // decoded string, or the number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;
    std::string source;  // the value exactly as it was written

    // The member of an object with this name, or null when absent.
    const JsonValue* Member(std::string_view name) const;
};

// The one JSON value that the text holds (white space around it allowed);
// empty when the text is not exactly one well-formed value.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace devsim
