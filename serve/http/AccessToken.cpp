#include "serve/http/AccessToken.h"

#include "engine/ValueText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#include <sys/stat.h>
#endif

namespace {

constexpr std::size_t TokenBytes = 32;
// More than any token needs; the rest of a larger file is not read.
constexpr std::size_t MaxTokenFileBytes = 64 * 1024;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

#ifdef _WIN32
bool FillRandom(unsigned char* bytes, std::size_t count)
{
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}
#else
// getrandom() waits until the kernel's pool is ready; kernels older than
// 3.17 lack it and give the same source as /dev/urandom.
bool FillRandom(unsigned char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done == count)
        return true;
    const File urandom(std::fopen("/dev/urandom", "rb"), &std::fclose);
    return urandom && std::fread(bytes, 1, count, urandom.get()) == count;
}
#endif

// Why the file's permissions let others at the token, "" when they do not.
#ifdef _WIN32
// Windows files carry no such mode bits (their access lists are another
// matter), so the check is Linux's alone.
std::string ModeProblem(std::FILE*, const std::string&) { return {}; }
#else
std::string ModeProblem(std::FILE* file, const std::string& path)
{
    struct stat status = {};
    if (fstat(fileno(file), &status) != 0)
        return "Cannot read the token file " + Quoted(path) + ": " + std::strerror(errno) + ".";
    const unsigned mode = static_cast<unsigned>(status.st_mode) & 07777u;
    if ((mode & 066u) == 0)
        return {};
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    const char* what = (mode & 044u) != 0 ? "read" : "changed";
    return "The token file " + Quoted(path) + " may be " + what + " by others (mode " + octal +
           "); make it 0600 (chmod 600 " + Quoted(path) + ").";
}
#endif

// The first line's rules; "" when it is a token.
std::string LineProblem(const std::string& line, const std::string& path)
{
    if (line.empty())
        return "The token file " + Quoted(path) + " is empty: its first line holds the token.";
    for (char c : line) {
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
    if (!FillRandom(bytes, sizeof bytes))
        return {};
    static const char Digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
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
    if (std::ferror(file.get()))
        return {{}, "Cannot read the token file " + Quoted(path) + ": " + std::strerror(errno) + "."};
    if (std::string problem = ModeProblem(file.get(), path); !problem.empty())
        return {{}, problem};
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (std::string problem = LineProblem(line, path); !problem.empty())
        return {{}, problem};
    return {line, {}};
}
