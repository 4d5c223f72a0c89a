#include "framework/ListCtrl.h"

#include <algorithm>

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = nFormat;
    column.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, nCol, reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::InsertItem(const LVITEMW* pItem)
{
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam)
{
    LVITEMW item = {};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

std::wstring CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // The control copies at most the buffer's size and says how much it copied.
    std::wstring text(64, L'\0');
    for (;;) {
        LVITEMW item = {};
        item.iSubItem = nSubItem;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length =
            static_cast<std::size_t>(::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEMW item = {};
    item.state = nState;
    item.stateMask = nMask;
    return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    if (!::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}

int CListCtrl::GetItemCount() const { return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }

BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(::SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0)); }

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    return static_cast<DWORD>(::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
}

void CListCtrl::DeferRedraw()
{
    if (!m_hWnd)
        return;
    m_changedAt = ::GetTickCount();
    if (!m_redrawDeferred) {
        // The timer's messages come only while no other message is waiting:
        // they end the wait once the burst is over (see WindowProc).
        if (!::SetTimer(m_hWnd, RedrawTimerId(), QuietMs, nullptr))
            return;  // nothing would end the wait: draw row by row
        m_redrawDeferred = true;
        m_drawnAt = m_changedAt;
    } else if (m_changedAt - m_drawnAt >= RedrawInterval()) {
        Redraw();  // rows keep coming: show the ones so far
    }
    SetRedraw(false);
}

DWORD CListCtrl::RedrawInterval() const { return std::max(FrameMs, 3 * m_redrawTime); }

// The list's own timers have small numbers or addresses of its own data as
// their ids: the address of this object is neither.
UINT_PTR CListCtrl::RedrawTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

void CListCtrl::SetRedraw(bool on)
{
    const bool off = !on;
    if (m_drawingOff == off)
        return;
    m_drawingOff = off;
    // On again, the list updates its scroll bar and invalidates itself whole.
    SendMessage(WM_SETREDRAW, on ? TRUE : FALSE);
}

void CListCtrl::Redraw()
{
    const DWORD start = ::GetTickCount();
    SetRedraw(true);
    ::UpdateWindow(m_hWnd);
    m_drawnAt = ::GetTickCount();
    m_redrawTime = m_drawnAt - start;
}

LRESULT CListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != RedrawTimerId())
            break;
        // The thread has nothing else to do: draw once no row has come for
        // a while, as the gaps within a burst are shorter.
        if (::GetTickCount() - m_changedAt >= QuietMs) {
            ::KillTimer(m_hWnd, RedrawTimerId());
            m_redrawDeferred = false;
            Redraw();
        }
        return 0;
    case WM_PAINT:
        // Something else wants the list drawn (it was uncovered, say), and
        // while drawing is off the list would leave that part blank: this
        // paint draws it whole, new rows included. The next row turns
        // drawing off again.
        SetRedraw(true);
        break;
    case WM_NCDESTROY:
        m_redrawDeferred = false;  // the timer goes with the window
        m_drawingOff = false;
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
