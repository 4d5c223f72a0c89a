/*
 * Makes a random access token or reads one from a file. Failure comes back as a value:
 * NewAccessToken gives an empty string, and ReadTokenFile gives an empty token with the error set,
 * so callers check before use. The open file's mode is checked before its first line is examined.
 */
#include "serve/http/AccessToken.h"

#include "engine/ValueText.h"
#include "serve/http/HttpPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t TokenBytes = 32;
// More than any token needs; the rest of a larger file is not read.
constexpr std::size_t MaxTokenFileBytes = 64 * 1024;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The first line's rules; "" when it is a token.
std::string LineProblem(const std::string& line, const std::string& path)
{
    if (line.empty())
        return "The token file " + Quoted(path) + " is empty: its first line holds the token.";
    for (char c : line) {
        // A byte above 127 is refused whether char is signed (then it is below '!') or unsigned
        // (then it is above '~').
        if (c < '!' || c > '~')
            return "The token in the file " + Quoted(path) +
                   " holds a character that is not printable ASCII or is a space.";
    }
    if (line.size() < MinTokenFileLength)
        return "The token in the file " + Quoted(path) + " is shorter than " + std::to_string(MinTokenFileLength) +
               " characters.";
    return {};
}

}  // namespace

std::string NewAccessToken()
{
    unsigned char bytes[TokenBytes];
    if (!SystemRandomBytes(bytes, sizeof bytes))
        return {};
    static const char Digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // The high four bits come first: byte 0xa7 gives "a7", and 32 bytes give 64 digits.
        token += Digits[byte >> 4];
        token += Digits[byte & 15];
    }
    return token;
}

TokenFile ReadTokenFile(const std::string& path)
{
    const File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return {{}, "Cannot read the token file " + Quoted(path) + ": " + std::strerror(errno) + "."};
    std::string text(MaxTokenFileBytes, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    // On Linux a directory can be opened for reading, and only the read then fails.
    if (std::ferror(file.get()))
        return {{}, "Cannot read the token file " + Quoted(path) + ": " + std::strerror(errno) + "."};
    if (std::string problem = TokenFileModeProblem(file.get(), path); !problem.empty())
        return {{}, problem};
    std::string line = text.substr(0, text.find('\n'));
    // The file is read as binary, so a CRLF line end leaves its carriage return here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (std::string problem = LineProblem(line, path); !problem.empty())
        return {{}, problem};
    return {line, {}};
}
