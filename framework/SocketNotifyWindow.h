// The hidden window through which Windows Sockets reports the readiness of
// the thread's asynchronous sockets (WSAAsyncSelect). Each notification is
// turned into a call of the socket object's On... member on this thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <unordered_map>

class CAsyncSocket;

class SocketNotifyWindow {
public:
    // The window of the calling thread, created on first use.
    static SocketNotifyWindow& ForThisThread();

    HWND Handle() const { return m_hWnd; }
    static constexpr UINT NotifyMessage = WM_APP + 0x1F0;

    void Attach(SOCKET socket, CAsyncSocket* owner);
    void Detach(SOCKET socket);

    SocketNotifyWindow(const SocketNotifyWindow&) = delete;
    SocketNotifyWindow& operator=(const SocketNotifyWindow&) = delete;
    ~SocketNotifyWindow();

private:
    SocketNotifyWindow();
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Dispatch(SOCKET socket, LPARAM event) const;

    HWND m_hWnd = nullptr;
    std::unordered_map<SOCKET, CAsyncSocket*> m_sockets;
};
