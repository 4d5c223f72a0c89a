/*
 * Routes socket notifications to socket objects through one message-only window per thread.
 * WindowProc recovers the SocketNotifyWindow from the window's user data and passes the
 * notification to Dispatch, which looks the socket up in the map and calls its owner's OnReceive
 * or OnSend. The map holds plain pointers, so a socket has to be detached before its owner goes
 * away.
 */
#include "framework/SocketNotifyWindow.h"

#include "framework/AsyncSocket.h"

namespace {
const wchar_t WindowClassName[] = L"SondarSocketNotifyWindow";
}

SocketNotifyWindow& SocketNotifyWindow::ForThisThread()
{
    // Destroyed when the thread ends, on that same thread, as DestroyWindow requires of a window's
    // creator.
    thread_local SocketNotifyWindow window;
    return window;
}

SocketNotifyWindow::SocketNotifyWindow()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &SocketNotifyWindow::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = WindowClassName;
    ::RegisterClassExW(&wc);  // fails harmlessly when another thread registered it
    // Passing this lets WM_NCCREATE store the pointer before any notification can arrive.
    m_hWnd = ::CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

SocketNotifyWindow::~SocketNotifyWindow()
{
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
}

void SocketNotifyWindow::Attach(SOCKET socket, CAsyncSocket* owner) { m_sockets[socket] = owner; }

void SocketNotifyWindow::Detach(SOCKET socket) { m_sockets.erase(socket); }

void SocketNotifyWindow::Dispatch(SOCKET socket, LPARAM event) const
{
    // A notification may still be queued for a socket that has been closed since.
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end())
        return;
    CAsyncSocket* target = found->second;
    const int error = WSAGETSELECTERROR(event);
    // The low word of lParam names the event, the high word its error, which the handler receives
    // even when non-zero.
    switch (WSAGETSELECTEVENT(event)) {
    case FD_READ: target->OnReceive(error); break;
    case FD_WRITE: target->OnSend(error); break;
    default: break;
    }
}

LRESULT CALLBACK SocketNotifyWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == NotifyMessage) {
        auto* self = reinterpret_cast<SocketNotifyWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (self)
            self->Dispatch(static_cast<SOCKET>(wParam), lParam);
        return 0;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}
