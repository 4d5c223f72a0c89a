#include "config/JsonDocument.h"

#include <cstring>

namespace {

constexpr int32_t Result(JsonError error) { return static_cast<int32_t>(error); }

// Takes the next free slot, or returns null when the pool is full.
JsonToken* AllocateToken(JsonParser& parser, JsonToken* tokens)
{
    if (parser.nextToken >= JsonTokenPoolSize)
        return nullptr;
    JsonToken& token = tokens[parser.nextToken++];
    token.start = -1;
    token.end = -1;
    token.size = 0;
    return &token;
}

// Only objects and arrays are ever left open: strings and primitives get
// their end when they are added.
bool IsOpen(const JsonToken& token) { return token.start != -1 && token.end == -1; }

bool IsContainer(JsonTokenType type) { return type == JsonTokenType::Object || type == JsonTokenType::Array; }

// The highest open token at or below index `from`, or -1.
int32_t LastOpenToken(const JsonToken* tokens, int32_t from)
{
    for (int32_t i = from; i >= 0; --i) {
        if (IsOpen(tokens[i]))
            return i;
    }
    return -1;
}

int32_t LastTokenIndex(const JsonParser& parser) { return static_cast<int32_t>(parser.nextToken) - 1; }

void CountUnderParent(const JsonParser& parser, JsonToken* tokens)
{
    if (parser.superToken != -1)
        tokens[parser.superToken].size++;
}

bool IsWhiteSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool EndsPrimitive(char c) { return IsWhiteSpace(c) || c == ',' || c == ':' || c == ']' || c == '}'; }

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsSimpleEscape(char c)
{
    switch (c) {
    case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
        return true;
    default:
        return false;
    }
}

bool InText(uint32_t pos, const char* text, uint32_t length) { return pos < length && text[pos] != 0; }

int32_t OpenContainer(JsonParser& parser, JsonToken* tokens, JsonTokenType type)
{
    JsonToken* token = AllocateToken(parser, tokens);
    if (token == nullptr)
        return Result(JsonError::OutOfTokens);
    CountUnderParent(parser, tokens);
    token->type = type;
    token->start = static_cast<int32_t>(parser.pos);
    parser.superToken = LastTokenIndex(parser);
    return 0;
}

int32_t CloseContainer(JsonParser& parser, JsonToken* tokens, JsonTokenType expected)
{
    const int32_t open = LastOpenToken(tokens, LastTokenIndex(parser));
    if (open == -1 || tokens[open].type != expected)
        return Result(JsonError::InvalidCharacter);
    tokens[open].end = static_cast<int32_t>(parser.pos) + 1;
    // The enclosing container, if any, becomes the parent again.
    parser.superToken = LastOpenToken(tokens, open - 1);
    return 0;
}

// After a key's value the comma hands the parent back from the key to the
// innermost open object or array.
void LeaveKey(JsonParser& parser, const JsonToken* tokens)
{
    if (parser.superToken == -1 || IsContainer(tokens[parser.superToken].type))
        return;
    for (int32_t i = LastTokenIndex(parser); i >= 0; --i) {
        if (IsContainer(tokens[i].type) && IsOpen(tokens[i])) {
            parser.superToken = i;
            return;
        }
    }
}

// A primitive is any run of printable bytes up to white space, a separator,
// a closing bracket, a zero byte or the end of the text. Quotes and opening
// brackets inside it are part of it.
int32_t ParsePrimitive(JsonParser& parser, const char* text, uint32_t length, JsonToken* tokens)
{
    const uint32_t first = parser.pos;
    uint32_t end = first;
    for (; InText(end, text, length); ++end) {
        const char c = text[end];
        if (EndsPrimitive(c))
            break;
        if (!IsPrintable(static_cast<unsigned char>(c)))
            return Result(JsonError::InvalidCharacter);
    }
    JsonToken* token = AllocateToken(parser, tokens);
    if (token == nullptr)
        return Result(JsonError::OutOfTokens);
    token->type = JsonTokenType::Primitive;
    token->start = static_cast<int32_t>(first);
    token->end = static_cast<int32_t>(end);
    CountUnderParent(parser, tokens);
    // The caller's advance then lands on the byte that ended the primitive.
    parser.pos = end - 1;
    return 0;
}

}  // namespace

int32_t JsonParseString(JsonParser& parser, const char* text, uint32_t length, JsonToken* tokens)
{
    const uint32_t origin = parser.pos;
    for (++parser.pos; InText(parser.pos, text, length); ++parser.pos) {
        const char c = text[parser.pos];
        if (c == '"') {
            JsonToken* token = AllocateToken(parser, tokens);
            if (token == nullptr) {
                parser.pos = origin;
                return Result(JsonError::OutOfTokens);
            }
            token->type = JsonTokenType::String;
            token->start = static_cast<int32_t>(origin) + 1;
            token->end = static_cast<int32_t>(parser.pos);
            return 0;
        }
        // A backslash as the very last byte is left alone: the scan then runs
        // into the end of the text and the string is incomplete.
        if (c != '\\' || parser.pos + 1 >= length)
            continue;
        ++parser.pos;
        if (IsSimpleEscape(text[parser.pos]))
            continue;
        if (text[parser.pos] != 'u') {
            parser.pos = origin;
            return Result(JsonError::InvalidCharacter);
        }
        ++parser.pos;
        for (int digit = 0; digit < 4 && InText(parser.pos, text, length); ++digit, ++parser.pos) {
            if (!IsHexDigit(text[parser.pos])) {
                parser.pos = origin;
                return Result(JsonError::InvalidCharacter);
            }
        }
        // Step back so that the loop's advance examines the byte after the digits.
        --parser.pos;
    }
    parser.pos = origin;
    return Result(JsonError::Incomplete);
}

int32_t JsonParse(JsonParser& parser, const char* text, uint32_t length, JsonToken* tokens)
{
    for (; InText(parser.pos, text, length); ++parser.pos) {
        const char c = text[parser.pos];
        int32_t result = 0;
        switch (c) {
        case '\t': case '\n': case '\r': case ' ':
            break;
        case '{':
            result = OpenContainer(parser, tokens, JsonTokenType::Object);
            break;
        case '[':
            result = OpenContainer(parser, tokens, JsonTokenType::Array);
            break;
        case '}':
            result = CloseContainer(parser, tokens, JsonTokenType::Object);
            break;
        case ']':
            result = CloseContainer(parser, tokens, JsonTokenType::Array);
            break;
        case '"':
            result = JsonParseString(parser, text, length, tokens);
            if (result == 0)
                CountUnderParent(parser, tokens);
            break;
        case ':':
            // What follows is the value of the token just added: the key.
            parser.superToken = LastTokenIndex(parser);
            break;
        case ',':
            LeaveKey(parser, tokens);
            break;
        default:
            result = ParsePrimitive(parser, text, length, tokens);
            break;
        }
        if (result < 0)
            return result;
    }
    if (LastOpenToken(tokens, LastTokenIndex(parser)) != -1)
        return Result(JsonError::Incomplete);
    return static_cast<int32_t>(parser.nextToken);
}

void JsonDocument::Load(const char* answer)
{
    text.reset();
    length = static_cast<uint32_t>(std::strlen(answer));
    text.reset(new char[length + 1]);
    std::memcpy(text.get(), answer, length + 1);
    JsonParser parser{0, 0, -1};
    tokenCount = JsonParse(parser, text.get(), length, tokens);
}
