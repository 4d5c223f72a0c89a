// Feeds arbitrary bytes to the answer tokenizer and the lookups the program
// makes on a config answer, and checks what the tokenizer promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/JsonDocument.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsValidResult(int32_t count)
{
    return (count >= 0 && count <= static_cast<int32_t>(JsonTokenPoolSize)) ||
           count == static_cast<int32_t>(JsonError::OutOfTokens) ||
           count == static_cast<int32_t>(JsonError::InvalidCharacter) ||
           count == static_cast<int32_t>(JsonError::Incomplete);
}

// A fresh document holds all-zero slots, so every slot is either untouched or
// filled by this load, whatever the result.
void CheckToken(const JsonToken& token, int32_t length)
{
    if (token.type == JsonTokenType::Undefined) {
        Require(token.start == 0 && token.end == 0 && token.size == 0);
        return;
    }
    Require(token.type == JsonTokenType::Object || token.type == JsonTokenType::Array ||
            token.type == JsonTokenType::String || token.type == JsonTokenType::Primitive);
    Require(token.start >= 0 && token.start <= length);
    const bool open = token.end == -1;
    Require(open ? (token.type == JsonTokenType::Object || token.type == JsonTokenType::Array)
                 : (token.end >= token.start && token.end <= length));
    Require(token.size >= 0 && token.size < static_cast<int32_t>(JsonTokenPoolSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    JsonDocument doc;
    doc.Load(answer.c_str());

    Require(doc.length == std::strlen(answer.c_str()));
    Require(IsValidResult(doc.tokenCount));
    for (const JsonToken& token : doc.tokens)
        CheckToken(token, static_cast<int32_t>(doc.length));

    char field[16];
    for (const char* key : {"inet_ipmode", "inet_address", "inet_netmask", "inet_gateway", "error"}) {
        const JsonValueRef ref = doc.Find(key);
        Require(doc.tokenCount > 0 || ref.IsEmpty());
        (void)ref.ToInt();
        std::memset(field, 'X', sizeof field);
        ref.CopyText(field, sizeof field);
        Require(std::memchr(field, 0, sizeof field) != nullptr);
    }
    return 0;
}
