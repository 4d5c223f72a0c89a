// serve's access token: a new one each run, or the one a file holds
// (--token-file), so that a bookmark or a script keeps working across runs.
#pragma once

#include <cstddef>
#include <string>

// Tokens from a file are at least this long.
constexpr std::size_t MinTokenFileLength = 16;

// 32 bytes from the system's random source as 64 lowercase hex digits; ""
// when the system gives none (no request can match an empty token).
std::string NewAccessToken();

struct TokenFile {
    std::string token;  // when there is no error
    std::string error;  // empty when the token was read; else a sentence (exit status 2)
};

// The token a file holds: its first line without the line end, at least
// MinTokenFileLength printable ASCII characters and no space. On Linux the
// file must be neither readable nor writable by group or others.
TokenFile ReadTokenFile(const std::string& path);
