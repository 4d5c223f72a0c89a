/*
 * Looks up headers, path and query of a request and builds JSON error replies. The target is kept
 * as sent, and Path and Query both split it before they decode, so an encoded separator stays part
 * of its name or value.
 */
#include "serve/http/HttpMessage.h"

#include "engine/JsonWriter.h"

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string HttpRequest::Header(std::string_view lowerName) const
{
    for (const auto& [name, value] : headers) {
        // The comparison is exact, so a name asked for with capitals does not match the lower-case
        // names stored.
        if (name == lowerName)
            return value;
    }
    return {};
}

std::vector<std::string> HttpRequest::Headers(std::string_view lowerName) const
{
    std::vector<std::string> values;
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            values.push_back(value);
    }
    return values;
}

std::string HttpRequest::Path() const
{
    // Without a '?' the whole target is the path; "/a%3Fb" becomes "/a?b" and has no query.
    return PercentDecoded(std::string_view(target).substr(0, target.find('?')), false);
}

std::optional<std::string> HttpRequest::Query(std::string_view name) const
{
    const std::size_t question = target.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(target).substr(question + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        // Names are decoded as well, so "?%74oken=x" is found as token; for "?a=x%26y" the value
        // of a is "x&y".
        if (PercentDecoded(pair.substr(0, equals), true) != name)
            continue;
        return equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1), true);
    }
    return std::nullopt;
}

std::string PercentDecoded(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' with fewer than two characters after it is kept, without reading past the text.
        const int high = c == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Skipping both digits makes this a single pass: "%2541" gives "%41" and not "A".
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

HttpReply ErrorReply(int httpStatus, int exitStatus, const std::string& sentence)
{
    HttpReply reply;
    reply.status = httpStatus;
    reply.body = JsonObject().AddString("error", sentence).Add("status", std::to_string(exitStatus)).Text();
    return reply;
}
