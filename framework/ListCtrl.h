// CListCtrl: a list-view control bound to a dialog's control (DDX_Control).
#pragma once

#include "framework/Wnd.h"

#include <windows.h>

#include <commctrl.h>

class CListCtrl : public CWnd {
public:
    // Width and sub-item are left to the control when -1. Returns the new
    // column's index, -1 on failure.
    int InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    // Returns the new item's index, -1 on failure.
    int InsertItem(const LVITEMW* pItem);
    int InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // 0 for an item that does not exist.
    DWORD_PTR GetItemData(int nItem) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    // The next item after nItem (-1: from the start) with the LVNI_ flags, -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    // Sets every extended style bit: those in dwNewStyle on, the others off.
    // Returns the previous extended style.
    DWORD SetExtendedStyle(DWORD dwNewStyle);
};
