/*
 * Looks the message up in the map of the object's class and runs the handler found; without one,
 * `result` stays untouched.
 */
#include "framework/CmdTarget.h"

bool CCmdTarget::DispatchThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const MessageMapEntry* entry = GetMessageMap()->Find(message, wParam, lParam);
    if (!entry)
        return false;
    result = entry->handler(*this, wParam, lParam);
    return true;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    static const MessageMap root(nullptr);
    return &root;
}
