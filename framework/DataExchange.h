// Dialog data exchange: moving values between a dialog's members and its
// controls, in one direction per UpdateData call. Exchanges never fail.
#pragma once

#include <windows.h>

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {
    }

    BOOL m_bSaveAndValidate;  // TRUE: from the controls to the members
    CWnd* m_pDlgWnd;
};

// Subclasses the control with the id into `rControl` the first time; nothing
// when it already has a window or the dialog has no such control.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// The radio group that begins at control nIDC (which has WS_GROUP) and runs
// up to the next control with WS_GROUP; its radio buttons are positions
// 0, 1, ... and other controls in it do not count. Toward the controls the
// button at `value` is checked and the others unchecked (none for a value
// that is no position); from them `value` is the position of the checked
// button, -1 when none is.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

// An IP address control's address, host byte order; blank fields read as 0.
void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value);
