// The clipboard: Unicode text put there for other programs to paste.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's content with `text` (CF_UNICODETEXT), owned by
// `owner`. Another program may hold the clipboard open for a moment (one
// that watches it reads it after every change): opening it is tried again
// for up to `waitMs`. False when it stays held or the memory cannot be had;
// the clipboard is then unchanged.
bool SetClipboardText(HWND owner, const std::wstring& text, DWORD waitMs);
