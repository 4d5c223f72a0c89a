#include "framework/Dialog.h"

#include "framework/WinApp.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CDialog::DoModal()
{
    const HINSTANCE module = AfxGetResourceHandle();
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(m_nIDTemplate), RT_DIALOG);
    const HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
    if (!dialogTemplate)
        return -1;

    const HWND owner = Owner();
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    m_endRequested = false;
    m_modalResult = -1;
    // WM_INITDIALOG subclasses the window into this object (see DialogProc).
    const HWND dialog =
        ::CreateDialogIndirectParamW(module, dialogTemplate, owner, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (dialog)
        RunModalLoop();

    // The owner comes back before the dialog goes, so that it is the window
    // that becomes active.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (dialog && ::IsWindow(dialog)) {
        const bool wasActive = ::GetActiveWindow() == dialog;
        ::SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (wasActive && owner)
            ::SetActiveWindow(owner);
        ::DestroyWindow(dialog);
    }
    return dialog ? m_modalResult : -1;
}

void CDialog::EndDialog(int nResult)
{
    m_modalResult = nResult;
    m_endRequested = true;
    // Wakes the modal loop when the end comes from a message it did not
    // dispatch itself (a sent message, a nested loop).
    if (m_hWnd)
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

// Enter gives the default command, as the system's dialog manager does; done
// here because wine's looks for the default button among all descendants, and
// the fields inside an IP address control have ids 1 to 4, so a disabled
// field would swallow IDOK. A focused push button, and a control that wants
// Enter itself, are left to the dialog manager.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_RETURN || !m_hWnd ||
        (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)))
        return CWnd::PreTranslateMessage(pMsg);
    const HWND focus = ::GetFocus();
    const LRESULT code =
        focus ? ::SendMessageW(focus, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(pMsg)) : 0;
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))
        return CWnd::PreTranslateMessage(pMsg);
    const LRESULT defaultId = ::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0);
    const int id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
    const HWND button = ::GetDlgItem(m_hWnd, id);
    if (!button || ::IsWindowEnabled(button))
        ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    m_layout.Load(AfxGetResourceHandle(), m_nIDTemplate, m_hWnd);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnPaint() { Default(); }

void CDialog::OnSize(UINT nType, int cx, int cy)
{
    Default();
    if (nType != SIZE_MINIMIZED)
        m_layout.Adjust(cx, cy);
}

const MessageMap* CDialog::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnCommand<IDOK, &CDialog::OnOK>(),
        OnCommand<IDCANCEL, &CDialog::OnCancel>(),
        OnMessage<WM_SIZE, &CDialog::OnSize>(),
    };
    static const MessageMap map(CWnd::GetMessageMap(), entries);
    return &map;
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (CWnd::OnWndMsg(message, wParam, lParam, result))
        return true;
    if (message != WM_COMMAND)
        return false;
    CWinApp* app = AfxGetApp();
    return app && app->DispatchThroughMap(message, wParam, lParam, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    // From WM_INITDIALOG on, the dialog's messages reach the object through
    // the subclassed window procedure first; whatever it leaves to the
    // default processing comes through here, where FALSE gives it the
    // standard dialog behaviour.
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* self = reinterpret_cast<CDialog*>(lParam);
    if (!self->SubclassWindow(hWnd))
        return TRUE;
    return self->OnInitDialog();
}

HWND CDialog::Owner() const
{
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) {
        const CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            owner = app->m_pMainWnd->m_hWnd;
    }
    return owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
}

void CDialog::RunModalLoop()
{
    if (!m_endRequested && m_hWnd && !::IsWindowVisible(m_hWnd))
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    MSG msg;
    while (!m_endRequested && m_hWnd) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            // WM_QUIT belongs to the loop outside: leave it for that loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!PreTranslateMessage(&msg) && !(m_hWnd && ::IsDialogMessageW(m_hWnd, &msg))) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}
