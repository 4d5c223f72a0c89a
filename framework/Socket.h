// CSocket: a blocking stream socket. While it waits, the thread serves only
// repainting: input and the notifications of the asynchronous sockets stay
// queued and are delivered after the call. The caller bounds each wait, so a
// peer that accepts the connection and never answers cannot hold the window.
#pragma once

#include "net/SocketHandle.h"

#include <winsock2.h>
#include <windows.h>

#include <memory>

class CSocket {
public:
    CSocket() = default;

    // How long connecting, and each send or receive, may wait. Without
    // limits a wait lasts until the system ends it.
    void SetTimeLimits(DWORD connectMs, DWORD transferMs);

    // Opens a socket bound to the given port of any local address. FALSE on
    // failure, with the reason in WSAGetLastError.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM);
    // Non-zero when connected; zero on refusal, error or time-out.
    BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
    // Returns when every byte has been handed to the system (their count), or SOCKET_ERROR.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    // Waits for the first data: what has arrived, 0 when the peer closed, or SOCKET_ERROR.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    // Releases the socket; nothing when there is none. The thread's last
    // socket error stays as it was.
    void Close();

    SocketHandle m_hSocket;

private:
    struct EventCloser {
        void operator()(WSAEVENT event) const { ::WSACloseEvent(event); }
    };

    // Serves repainting until the socket reports one of `events` or `timeout`
    // passes; false on time-out. `happened` holds the reported events.
    bool Wait(long events, DWORD timeout, WSANETWORKEVENTS& happened);

    // Signalled by the socket's network events, which it watches instead of
    // a notification window.
    std::unique_ptr<void, EventCloser> m_event;
    DWORD m_connectLimitMs = INFINITE;
    DWORD m_transferLimitMs = INFINITE;
};
