// The command line's reading of 8-bit text from devices (the description of a
// discovery answer): decoded into UTF-8 from the code page the user names,
// and made safe for a terminal or a spreadsheet. No platform header: the tables are our own,
// so sondar-cli decodes the same way on Linux and on Windows. (The window
// program shows a description in the thread's ANSI code page instead, as
// Windows converts it.)
#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <string>

constexpr unsigned DefaultCodePage = 1252;
constexpr unsigned Utf8CodePage = 65001;

// The code pages DecodeToUtf8 knows: 1252, 1250, 1251, 437, 850, 866,
// 28591 (ISO 8859-1) and 65001 (UTF-8).
bool IsSupportedCodePage(unsigned codePage);

// `bytes` read in `codePage` (one IsSupportedCodePage accepts) as valid
// UTF-8. A byte the code page leaves undefined keeps its value as the code
// point (as Windows converts it); with 65001 every byte that is not part of a
// valid UTF-8 sequence becomes U+FFFD.
std::string DecodeToUtf8(const std::string& bytes, unsigned codePage);

// `c` (a code point up to U+10FFFF) in UTF-8 at the end of `out`.
void AppendUtf8(std::string& out, char32_t c);

// The description up to its first zero byte (at most all 64 bytes) as UTF-8.
std::string DescriptionUtf8(const DeviceInfo& info, unsigned codePage);

// UTF-8 text for a terminal: each character as EscapedCharacter
// (discovery/UntrustedText.h) shows it, \x1b, \u202e, \\, the others as they
// are (bytes that are not valid UTF-8 as U+FFFD).
std::string EscapeControls(const std::string& utf8);
// UTF-8 text as SpreadsheetField makes a field of it, in UTF-8.
std::string SpreadsheetFieldUtf8(const std::string& utf8);

// UTF-8 text as code points (bytes that are not valid UTF-8 as U+FFFD), and
// code points as UTF-8.
std::u32string CodePointsOf(const std::string& utf8);
std::string Utf8Of(const std::u32string& codePoints);
