// A small tokenizer for the JSON-RPC answers of a device, and the document that
// holds one answer with its tokens. Tokens only mark byte ranges of the text;
// nothing is decoded. Tokenizing allocates nothing: the tokens live in a fixed
// pool inside the document. No platform header, so it also builds natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/JsonValueRef.h"

enum class JsonTokenType : int32_t {
    Undefined = 0,
    Object = 1,
    Array = 2,
    String = 3,
    Primitive = 4,
};

// Offsets are byte offsets into the tokenized text.
struct JsonToken {
    JsonTokenType type;
    // Object/array: the opening bracket. String: the byte after the opening
    // quote. Primitive: its first byte. -1 in a slot taken but not yet filled.
    int32_t start;
    // Object/array: one past the closing bracket, -1 while still open.
    // String: the closing quote. Primitive: the byte that ended it, or the
    // text's length.
    int32_t end;
    // Tokens counted under this one while it was the current parent: an
    // object's keys, an array's elements, a key's value (1, or 0 without one).
    int32_t size;
};
static_assert(sizeof(JsonToken) == 16, "four 32-bit fields");

struct JsonParser {
    uint32_t pos;         // offset of the byte being looked at
    uint32_t nextToken;   // next free slot, which is also the count taken
    int32_t superToken;   // the current parent token, -1 for none
};

// Negative results of the tokenizer; a result >= 0 is a token count.
enum class JsonError : int32_t {
    OutOfTokens = -1,       // the answer needs more tokens than the pool holds
    InvalidCharacter = -2,
    Incomplete = -3,        // the text ended inside an object, array or string
};

constexpr uint32_t JsonTokenPoolSize = 64;

// Tokenizes `length` bytes of `text` (less, when a zero byte comes first) into
// `tokens`, which holds JsonTokenPoolSize slots. Returns the token count or a
// JsonError. On an error the tokens taken before it stay in the pool.
int32_t JsonParse(JsonParser& parser, const char* text, uint32_t length, JsonToken* tokens);

// Scans the string whose opening quote is at parser.pos and adds its token.
// Returns 0 with parser.pos on the closing quote, or a JsonError with
// parser.pos back on the opening quote.
int32_t JsonParseString(JsonParser& parser, const char* text, uint32_t length, JsonToken* tokens);

// One answer and its tokens. A new document is all zero: no text, no tokens.
struct JsonDocument {
    std::unique_ptr<char[]> text;  // zero-terminated copy of the answer
    uint32_t length = 0;           // bytes before the terminating zero
    JsonToken tokens[JsonTokenPoolSize] = {};
    int32_t tokenCount = 0;        // count when >= 0, else a JsonError

    JsonDocument() = default;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Replaces the text with a copy of `answer` and tokenizes it. The pool is
    // not cleared: slots at and above the new count keep what they held.
    void Load(const char* answer);

    // The value after the first String or Primitive token whose bytes equal
    // `key` exactly (case-sensitive, escapes not decoded). Empty when nothing
    // matches or the document holds no tokens.
    JsonValueRef Find(const char* key) const;
};
