/*
 * Recognises no code page, hands text back unchanged and gives every description as empty.
 */
#include "discovery/CodePages.h"

bool IsSupportedCodePage(unsigned) { return false; }

std::string DecodeToUtf8(const std::string& bytes, unsigned) { return bytes; }

std::string DescriptionUtf8(const DeviceInfo&, unsigned) { return {}; }

std::string EscapeControls(const std::string& utf8) { return utf8; }
