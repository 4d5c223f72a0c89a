/*
 * Copies the text into a global memory block, then opens the clipboard, empties it and hands the
 * block over. The block is filled first, so that a lack of memory leaves the old content alone and
 * the clipboard is held only briefly.
 */
#include "framework/Clipboard.h"

#include <cstring>
#include <memory>

namespace {

struct GlobalFreer {
    void operator()(void* memory) const { ::GlobalFree(memory); }
};
using UniqueGlobal = std::unique_ptr<void, GlobalFreer>;

// Open for the lifetime of the object, if it could be opened within waitMs.
class ClipboardSession {
public:
    ClipboardSession(HWND owner, DWORD waitMs) : m_open(::OpenClipboard(owner) != FALSE)
    {
        constexpr DWORD RetryMs = 10;
        // The first try was made in the initialiser. A waitMs of 50 allows five more, 10 ms apart;
        // 0 allows none.
        for (DWORD waited = 0; !m_open && waited < waitMs; waited += RetryMs) {
            ::Sleep(RetryMs);
            m_open = ::OpenClipboard(owner) != FALSE;
        }
    }
    ~ClipboardSession()
    {
        if (m_open)
            ::CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    explicit operator bool() const { return m_open; }

private:
    bool m_open;
};

}  // namespace

bool SetClipboardText(HWND owner, const std::wstring& text, DWORD waitMs)
{
    // CF_UNICODETEXT needs the terminating null, hence one character more.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory)
        return false;
    void* data = ::GlobalLock(memory.get());
    if (!data)
        return false;
    std::memcpy(data, text.c_str(), bytes);
    ::GlobalUnlock(memory.get());

    const ClipboardSession clipboard(owner, waitMs);
    // Ownership passes only if SetClipboardData succeeds; on each failure `memory` still frees the
    // block.
    if (!clipboard || !::EmptyClipboard() || !::SetClipboardData(CF_UNICODETEXT, memory.get()))
        return false;
    // The clipboard owns the memory now.
    memory.release();
    return true;
}
