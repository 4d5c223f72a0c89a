// CListCtrl: a list-view control bound to a dialog's control (DDX_Control).
#pragma once

#include "framework/Wnd.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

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
    // The item's or sub-item's text; empty for one that does not exist.
    std::wstring GetItemText(int nItem, int nSubItem) const;
    // Sets the state bits in nMask to those of nState (LVIS_ flags).
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // 0 for an item that does not exist.
    DWORD_PTR GetItemData(int nItem) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    // The next item after nItem (-1: from the start) with the LVNI_ flags, -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    // Sets every extended style bit: those in dwNewStyle on, the others off.
    // Returns the previous extended style.
    DWORD SetExtendedStyle(DWORD dwNewStyle);

    // For rows that come in bursts, called before each change: the list
    // stops drawing until the thread is idle and no change has come for
    // QuietMs, and while changes keep coming it draws them once every
    // RedrawInterval(). The rows themselves change at once; only their
    // drawing is gathered. Without this, each row redraws the scroll bar and
    // more on its own, which under wine costs milliseconds a row.
    void DeferRedraw();

    // A frame; longer where drawing the list takes more than a third of a
    // frame, so that drawing takes at most a quarter of the time while rows
    // keep coming.
    DWORD RedrawInterval() const;
    static constexpr DWORD FrameMs = 16;
    // The end of a burst: the shortest interval of a window timer.
    static constexpr DWORD QuietMs = USER_TIMER_MINIMUM;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT_PTR RedrawTimerId() const;
    // WM_SETREDRAW, sent only when it changes something.
    void SetRedraw(bool on);
    void Redraw();

    bool m_redrawDeferred = false;  // the timer runs
    bool m_drawingOff = false;      // WM_SETREDRAW FALSE in force
    DWORD m_changedAt = 0;          // GetTickCount at the last change
    DWORD m_drawnAt = 0;            // GetTickCount when the list last drew, or began to wait
    DWORD m_redrawTime = 0;         // how long the last Redraw took, ms
};
