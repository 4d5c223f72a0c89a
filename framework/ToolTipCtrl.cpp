/*
 * Creates a tooltip control, registers tools with it and feeds it mouse messages, from which it
 * decides when to show a tip.
 */
#include "framework/ToolTipCtrl.h"

#include "framework/WinApp.h"

#include <commctrl.h>

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    const HWND window = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                          pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr,
                                          AfxGetInstanceHandle(), nullptr);
    if (!window)
        return FALSE;
    // Without the subclass the object has no hold on the window, so it is destroyed here rather
    // than left behind.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TTTOOLINFOW tool = {};
    // The size without the last member, which older versions of the control
    // do not know and refuse.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // Id 0 makes the whole window the tool, identified by its handle; any other id names the area
    // lpRectTool within pWnd.
    if (nIDTool == 0) {
        tool.hwnd = ::GetParent(pWnd->m_hWnd);
        tool.uFlags = TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    } else {
        tool.hwnd = pWnd->m_hWnd;
        tool.uId = nIDTool;
    }
    if (lpRectTool)
        tool.rect = *lpRectTool;
    tool.hinst = AfxGetResourceHandle();
    // The text is a string resource id, which the control loads from hinst.
    tool.lpszText = MAKEINTRESOURCEW(nIDText);
    return static_cast<BOOL>(::SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
}

void CToolTipCtrl::Activate(BOOL bActivate) { ::SendMessageW(m_hWnd, TTM_ACTIVATE, bActivate, 0); }

void CToolTipCtrl::RelayEvent(MSG* pMsg)
{
    // Messages may be relayed before Create; they are then dropped.
    if (m_hWnd)
        ::SendMessageW(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
}
