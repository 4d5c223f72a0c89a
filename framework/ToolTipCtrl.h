// CToolTipCtrl: a tooltip window owned by a dialog, fed the mouse messages
// through RelayEvent (its tools are not subclassed).
#pragma once

#include "framework/Wnd.h"

#include <windows.h>

class CToolTipCtrl : public CWnd {
public:
    // Creates the tooltip window (WS_POPUP plus dwStyle, e.g. TTS_BALLOON).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tool whose text is string nIDText of the program's string table. With
    // no rectangle and no tool id the tool is the whole of pWnd's window;
    // otherwise it is the rectangle of pWnd's client area with that id.
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void Activate(BOOL bActivate);
    // Passes a message on to the tooltip; nothing when it has no window.
    void RelayEvent(MSG* pMsg);
};
