// What serve's HTTP side takes from each platform (linux/HttpPlatformLinux.cpp,
// win/HttpPlatformWindows.cpp): random bytes for the access token, the
// token file's permissions, and the listening socket's address reuse.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// `count` bytes from the system's random source; false when it gives none.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count);

// Why the permissions of the token file `file` (opened from `path`) let
// others at the token, as a sentence; "" when they do not.
std::string TokenFileModeProblem(std::FILE* file, const std::string& path);

// Whether the listening socket takes the address-reuse option.
bool ListenReusesAddress();
