// CDialog: a modal dialog box from a dialog template in the program's
// resources, with its own modal loop so that PreTranslateMessage sees every
// message before the dialog's keyboard handling does.
#pragma once

#include "framework/DynamicLayout.h"
#include "framework/Wnd.h"

#include <windows.h>

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Shows the dialog and runs its modal loop, which dispatches every message
    // of the thread, until EndDialog. The owner (the parent given, or else the
    // application's main window) is disabled meanwhile. Returns the value
    // given to EndDialog, or -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Ends the modal loop with nResult as DoModal's value.
    void EndDialog(int nResult);

    // Enter: the dialog's default command (see Dialog.cpp).
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // Base: UpdateData(FALSE) and the dynamic layout. TRUE lets the system put
    // the focus on the first control that is a tab stop.
    virtual BOOL OnInitDialog();
    // Base: UpdateData(TRUE), then the end with IDOK.
    virtual void OnOK();
    // Base: the end with IDCANCEL.
    virtual void OnCancel();

    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);

    const MessageMap* GetMessageMap() const override;
    // Commands that the dialog's map does not bind go on to the application.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Owner() const;
    void RunModalLoop();

    DynamicLayout m_layout;
    bool m_endRequested = false;
    int m_modalResult = -1;
};
