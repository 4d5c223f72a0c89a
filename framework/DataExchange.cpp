/*
 * Finds controls by id in the dialog's window and moves values the way m_bSaveAndValidate says.
 * DDX_Control ignores the direction: it only attaches a window to an object that has none yet.
 */
#include "framework/DataExchange.h"

#include "framework/Wnd.h"

#include <commctrl.h>

namespace {

HWND Control(CDataExchange* pDX, int nIDC)
{
    return ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
}

bool IsRadioButton(HWND control)
{
    return (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd)
        return;
    rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND control = Control(pDX, nIDC);
    // Set before the walk, so a missing control also reads as -1.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int position = 0;
    while (control) {
        if (IsRadioButton(control)) {
            if (pDX->m_bSaveAndValidate) {
                // The first checked button wins; a later one does not replace it.
                if (value == -1 && ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    value = position;
            } else {
                ::SendMessageW(control, BM_SETCHECK, position == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Only radio buttons advance the position: a button, a label and a button give
            // positions 0 and 1.
            ++position;
        }
        control = ::GetWindow(control, GW_HWNDNEXT);
        // Tested after the step to the next control, so the WS_GROUP of the first one does not end
        // the walk at once.
        if (control && (::GetWindowLongW(control, GWL_STYLE) & WS_GROUP))
            break;
    }
}

void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value)
{
    const HWND control = Control(pDX, nIDC);
    // Without the control, `value` keeps what it had in either direction.
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate) {
        DWORD address = 0;
        ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        value = address;
    } else {
        ::SendMessageW(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
    }
}
