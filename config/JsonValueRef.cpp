/*
 * Finds a key by scanning a document's tokens in order, then reads the token after it as text or
 * as a number. The reference that Find returns points into the document's text and token pool, so
 * it must not be used after the document is gone or loaded again. ToInt and CopyText both go
 * through ToText, which turns a missing value, an object or an array into empty text.
 */
#include "config/JsonValueRef.h"

#include <cstring>

#include "config/JsonDocument.h"

namespace {

bool HasText(JsonTokenType type) { return type == JsonTokenType::String || type == JsonTokenType::Primitive; }

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's base-10 reading with 32-bit saturation, independent of the C
// locale and of the width of long.
int32_t ParseInt32(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The negative limit is one larger, 2147483648, so that INT32_MIN itself can be read.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits: 9999999999
        // becomes 2147483647 at its tenth digit and stays there however many digits follow.
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

JsonValueRef JsonDocument::Find(const char* key) const
{
    // After a failed tokenizing the count is a negative JsonError while tokens may still be in the
    // pool; they must not be matched.
    if (tokenCount <= 0)
        return {};
    const size_t keyLength = std::strlen(key);
    for (int32_t i = 0; i < tokenCount; ++i) {
        const JsonToken& token = tokens[i];
        // Equal lengths are required first, so memcmp stays inside the token and a key that is
        // only a prefix does not match.
        if (!HasText(token.type) || static_cast<size_t>(token.end - token.start) != keyLength)
            continue;
        if (std::memcmp(text.get() + token.start, key, keyLength) != 0)
            continue;
        // A key that is the last token is found, but has no value token.
        const JsonToken* value = i + 1 < tokenCount ? &tokens[i + 1] : nullptr;
        return JsonValueRef(this, value);
    }
    return {};
}

std::string JsonValueRef::ToText() const
{
    if (m_document == nullptr || m_value == nullptr || !HasText(m_value->type))
        return {};
    return std::string(m_document->text.get() + m_value->start, static_cast<size_t>(m_value->end - m_value->start));
}

int32_t JsonValueRef::ToInt() const { return ParseInt32(ToText()); }

void JsonValueRef::CopyText(char* field, size_t size) const
{
    if (size == 0)
        return;
    const std::string text = ToText();
    // Strictly less leaves room for the zero: a 16-byte field takes 15 characters, and a text of
    // 16 leaves it empty.
    if (text.size() < size)
        std::memcpy(field, text.c_str(), text.size() + 1);
    else
        field[0] = 0;
}
