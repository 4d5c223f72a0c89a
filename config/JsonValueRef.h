// The result of a key lookup in a JsonDocument: the token that follows the
// matched key. Reads give the raw bytes of a string or primitive value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct JsonDocument;
struct JsonToken;

class JsonValueRef {
public:
    JsonValueRef() = default;
    JsonValueRef(const JsonDocument* document, const JsonToken* value)
        : m_document(document), m_value(value) {}

    // True when the key was not found. A key that is the document's last
    // token counts as found, though it has no value token.
    bool IsEmpty() const { return m_document == nullptr; }

    // The value read as a base-10 integer the way strtol reads it, saturated
    // to the 32-bit range. 0 for an empty reference, a missing value, an
    // object or an array.
    int32_t ToInt() const;

    // The value's bytes as written (for a string: between the quotes, escapes
    // kept). Empty for an empty reference, a missing value, an object or an array.
    std::string ToText() const;

    // Copies ToText() with its terminating zero into a field of `size` bytes
    // when it fits; otherwise leaves the field empty. Nothing is cut short.
    void CopyText(char* field, size_t size) const;

    const JsonDocument* Document() const { return m_document; }
    const JsonToken* Value() const { return m_value; }

private:
    const JsonDocument* m_document = nullptr;
    const JsonToken* m_value = nullptr;
};
