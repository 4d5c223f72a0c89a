// Linux: getrandom, the file's mode bits, SO_REUSEADDR.
#include "serve/http/HttpPlatform.h"

#include "engine/ValueText.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>

// getrandom() waits until the kernel's pool is ready; kernels older than
// 3.17 lack it and give the same source as /dev/urandom.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count)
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
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> urandom(std::fopen("/dev/urandom", "rb"), &std::fclose);
    return urandom && std::fread(bytes, 1, count, urandom.get()) == count;
}

std::string TokenFileModeProblem(std::FILE* file, const std::string& path)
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

// A restarted server listens again at once, even while connections of the
// last run linger.
bool ListenReusesAddress() { return true; }
