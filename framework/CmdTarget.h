// CCmdTarget: the base of every class that has a message map (windows and
// the application object).
#pragma once

#include "framework/MessageMap.h"

#include <windows.h>

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Calls the handler that the object's message map binds to the message.
    // False when no table in the chain has an entry for it.
    bool DispatchThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    // The table of the object's class; the root table has no entries.
    virtual const MessageMap* GetMessageMap() const;
};
