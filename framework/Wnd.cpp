#include "framework/Wnd.h"

#include "framework/DataExchange.h"

#include <unordered_map>
#include <vector>

namespace {

// An exclusive hold of a slim lock for a scope. Taking the system's slim lock
// cannot fail; std::mutex's lock can, and its error path (std::system_error)
// brings the library's exception texts into the program.
class ExclusiveHold {
public:
    explicit ExclusiveHold(SRWLOCK& lock) : m_lock(lock) { ::AcquireSRWLockExclusive(&m_lock); }
    ~ExclusiveHold() { ::ReleaseSRWLockExclusive(&m_lock); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    SRWLOCK& m_lock;
};

// The objects of the subclassed windows by handle. Every message to such a
// window looks its object up here, so the table lives in the process: under
// wine a window property costs a round trip to the wine server, and that on
// every message of every subclassed window.
class PermanentObjects {
public:
    CWnd* Find(HWND hWnd)
    {
        const ExclusiveHold hold(m_lock);
        const auto found = m_objects.find(hWnd);
        return found == m_objects.end() ? nullptr : found->second;
    }
    void Add(HWND hWnd, CWnd* object)
    {
        const ExclusiveHold hold(m_lock);
        m_objects[hWnd] = object;
    }
    void Remove(HWND hWnd)
    {
        const ExclusiveHold hold(m_lock);
        m_objects.erase(hWnd);
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::unordered_map<HWND, CWnd*> m_objects;
};

// Never destroyed: a window object may still let go of its window while
// static objects are being destroyed at exit.
PermanentObjects& Permanent()
{
    static PermanentObjects* objects = new PermanentObjects;
    return *objects;
}

}  // namespace

CWnd::~CWnd()
{
    // The window outlives the object: destroy it without going through an
    // object that is no longer whole.
    if (m_pfnSuper) {
        const HWND window = Detach();
        ::DestroyWindow(window);
    }
}

HWND CWnd::Detach()
{
    const HWND window = m_hWnd;
    if (window && m_pfnSuper) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        Permanent().Remove(window);
        m_pfnSuper = nullptr;
    }
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (m_hWnd || !::IsWindow(hWnd) || FromHandlePermanent(hWnd))
        return FALSE;
    Permanent().Add(hWnd, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    if (!m_pfnSuper) {
        Permanent().Remove(hWnd);
        return FALSE;
    }
    m_hWnd = hWnd;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    const HWND control = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return control ? SubclassWindow(control) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    const HWND control = ::GetDlgItem(m_hWnd, nID);
    if (!control)
        return nullptr;
    if (CWnd* permanent = FromHandlePermanent(control))
        return permanent;
    if (!m_temporaryItem)
        m_temporaryItem = std::make_unique<CWnd>();
    m_temporaryItem->m_hWnd = control;
    return m_temporaryItem.get();
}

BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }

void CWnd::GetWindowText(std::wstring& text) const
{
    std::vector<wchar_t> buffer(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1);
    const int length = ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text.assign(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }

void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return DispatchThroughMap(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    if (!m_currentMessage)
        return 0;
    return DefWindowProc(m_currentMessage->message, m_currentMessage->wParam, m_currentMessage->lParam);
}

void CWnd::OnDestroy() { Default(); }

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* self = FromHandlePermanent(hWnd);
    if (!self)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    // Kept per object and restored afterwards: a handler may cause nested
    // messages to the same window.
    const CurrentMessage current{message, wParam, lParam};
    const CurrentMessage* outer = self->m_currentMessage;
    self->m_currentMessage = &current;
    const LRESULT result = self->WindowProc(message, wParam, lParam);
    self->m_currentMessage = outer;
    if (message == WM_NCDESTROY)
        self->Detach();
    return result;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? Permanent().Find(hWnd) : nullptr;
}
