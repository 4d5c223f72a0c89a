/*
 * Puts text on the real system clipboard and reads it back through the Windows API, so the tests
 * replace whatever the user had there.
 */
#include "framework/Clipboard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The clipboard's Unicode text, read as another program would.
std::wstring ClipboardText()
{
    if (!::OpenClipboard(nullptr))
        return L"(clipboard busy)";
    // Differs from an empty string, so that empty text on the clipboard can be told from no text
    // at all.
    std::wstring text = L"(no text)";
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Copied while locked, since the memory belongs to the clipboard.
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

}  // namespace

TEST(ClipboardTest, TextReplacesWhatTheClipboardHeld)
{
    ASSERT_TRUE(SetClipboardText(nullptr, L"first", 0));
    EXPECT_EQ(ClipboardText(), L"first");
    const std::wstring rows = L"IP address\tDescription\r\n10.77.1.2\tCaf\u00e9 \u20ac\r\n";
    ASSERT_TRUE(SetClipboardText(nullptr, rows, 0));
    EXPECT_EQ(ClipboardText(), rows);
    ASSERT_TRUE(SetClipboardText(nullptr, L"", 0));
    EXPECT_EQ(ClipboardText(), L"");
}
