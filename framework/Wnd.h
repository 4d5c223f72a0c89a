// CWnd: a window handle with the program's operations on it, and the
// dispatch of the window's messages through its class's message map.
//
// A CWnd is tied to its window in one of two ways:
// - subclassed (SubclassWindow, SubclassDlgItem, or a window the framework
//   created for it): the window's messages go through the message map, the
//   object lets go of the window when the window is destroyed, and
//   destroying the object destroys a window that is still there;
// - attached (m_hWnd set, as GetDlgItem does for a control nobody
//   subclasses): the object only holds the handle; nothing else.
#pragma once

#include "framework/CmdTarget.h"

#include <windows.h>

#include <memory>
#include <string>

class CDataExchange;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Lets go of the window, attached or subclassed, and returns it.
    HWND Detach();
    // Routes the window's messages through this object's message map.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // The child control with the id, or null when there is none: the object
    // that subclasses it when there is one, otherwise this window's one
    // temporary wrapper, which the next call points at its own control. Use
    // the result at once; do not keep it.
    CWnd* GetDlgItem(int nID) const;

    BOOL EnableWindow(BOOL bEnable = TRUE);
    void GetWindowText(std::wstring& text) const;
    void SetWindowText(LPCWSTR lpszString);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    BOOL IsIconic() const;

    // Runs DoDataExchange toward the controls (FALSE) or from them (TRUE).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Called by a modal loop before the message is translated and
    // dispatched; TRUE when the message has been dealt with.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    HWND m_hWnd = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // The window procedure of a subclassed window: the message map first,
    // then the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The processing the window had before it was subclassed.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();

    void OnDestroy();

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static CWnd* FromHandlePermanent(HWND hWnd);

    WNDPROC m_pfnSuper = nullptr;  // set while the window is subclassed
    const CurrentMessage* m_currentMessage = nullptr;
    mutable std::unique_ptr<CWnd> m_temporaryItem;  // made on first use
};
