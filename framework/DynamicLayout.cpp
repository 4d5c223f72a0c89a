/*
 * Load pairs the resource's words with the dialog's child windows and records where each moving
 * control stands. Adjust works from those first rectangles, not the current ones, so rounding does
 * not build up over many resizes and the first size brings back the first placement. Load
 * therefore has to run before any control has been moved.
 */
#include "framework/DynamicLayout.h"

#include <algorithm>

namespace {

const WORD LayoutVersion = 0;

int Percentage(WORD word) { return std::min<int>(word, 100); }

// The division drops the fraction toward zero: a change of 15 at 50 percent gives 7, and -15 gives
// -7.
int Share(int change, int percentage) { return change * percentage / 100; }

}  // namespace

bool DynamicLayout::Load(HMODULE module, UINT dialogId, HWND dialog)
{
    m_items.clear();
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(dialogId), L"DIALOG_LAYOUT");
    const HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const auto* words = loaded ? static_cast<const WORD*>(::LockResource(loaded)) : nullptr;
    if (!words)
        return false;
    const size_t count = ::SizeofResource(module, resource) / sizeof(WORD);
    if (count < 1 || words[0] != LayoutVersion)
        return false;

    RECT client = {};
    ::GetClientRect(dialog, &client);
    m_initialClient = {client.right - client.left, client.bottom - client.top};

    size_t next = 1;
    // Stops when either the children or the complete groups of four run out. With 9 words, `next`
    // is 1, then 5, and two children are served.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child && next + 4 <= count;
         child = ::GetWindow(child, GW_HWNDNEXT), next += 4) {
        Item item = {child, {}, Percentage(words[next]), Percentage(words[next + 1]),
                     Percentage(words[next + 2]), Percentage(words[next + 3])};
        // A control that stays put is not stored, but the loop still steps over its four words,
        // which keeps later children matched to theirs.
        if (item.moveX == 0 && item.moveY == 0 && item.sizeX == 0 && item.sizeY == 0)
            continue;
        ::GetWindowRect(child, &item.initial);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&item.initial), 2);
        m_items.push_back(item);
    }
    return true;
}

void DynamicLayout::Adjust(int clientWidth, int clientHeight) const
{
    const int dx = clientWidth - m_initialClient.cx;
    const int dy = clientHeight - m_initialClient.cy;
    for (const Item& item : m_items) {
        // A control may have been destroyed since Load.
        if (!::IsWindow(item.control))
            continue;
        const int width = item.initial.right - item.initial.left;
        const int height = item.initial.bottom - item.initial.top;
        ::SetWindowPos(item.control, nullptr, item.initial.left + Share(dx, item.moveX),
                       item.initial.top + Share(dy, item.moveY), width + Share(dx, item.sizeX),
                       height + Share(dy, item.sizeY), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
