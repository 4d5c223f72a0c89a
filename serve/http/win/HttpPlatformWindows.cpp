// Windows: the system's preferred random source; no mode bits; no address reuse.
#include "serve/http/HttpPlatform.h"

#include <windows.h>
#include <bcrypt.h>

bool SystemRandomBytes(unsigned char* bytes, std::size_t count)
{
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

// Windows files carry no such mode bits (their access lists are another
// matter), so the check is Linux's alone.
std::string TokenFileModeProblem(std::FILE*, const std::string&) { return {}; }

// The option would let another program take the port from under the
// server; nothing of the last run lingers to need it.
bool ListenReusesAddress() { return false; }
