/*
 * Finds the entry that handles a message: Find tries this table's entries in order, then each base
 * table's, and the first match wins, so a class's own entry hides a base entry for the same
 * message.
 */
#include "framework/MessageMap.h"

bool MessageMapEntry::Matches(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    switch (kind) {
    case MessageKind::Window:
        return msg == message;
    case MessageKind::Registered:
        // 0 is what a failed registration leaves: it is no message.
        return *registered != 0 && msg == *registered;
    case MessageKind::Command:
        return msg == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == code;
    case MessageKind::Notify: {
        // A null lParam cannot be read as a header, so it matches nothing.
        if (msg != WM_NOTIFY || lParam == 0)
            return false;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header->idFrom == id && header->code == code;
    }
    }
    return false;
}

const MessageMapEntry* MessageMap::Find(UINT message, WPARAM wParam, LPARAM lParam) const
{
    for (const MessageMap* map = this; map; map = map->m_base) {
        for (const MessageMapEntry* entry = map->m_begin; entry != map->m_end; ++entry) {
            if (entry->Matches(message, wParam, lParam))
                return entry;
        }
    }
    return nullptr;
}
