// The clipboard: Unicode text put there for other programs to paste.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's content with `text` (CF_UNICODETEXT), owned by
// `owner`. False when the clipboard is held by another program or the memory
// cannot be had; the clipboard is then unchanged.
bool SetClipboardText(HWND owner, const std::wstring& text);
