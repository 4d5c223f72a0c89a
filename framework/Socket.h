// CSocket: a blocking stream socket. While it waits, the thread serves only
// repainting: input and the notifications of the asynchronous sockets stay
// queued and are delivered after the call. Each wait is bounded, so a peer
// that accepts the connection and never answers cannot hold the window.
#pragma once

#include "framework/AsyncSocket.h"

class CSocket : public CAsyncSocket {
public:
    static constexpr DWORD ConnectTimeoutMs = 3000;
    static constexpr DWORD TransferTimeoutMs = 5000;

    CSocket() = default;
    ~CSocket() override;

    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = AllEvents);
    // Non-zero when connected; zero on refusal, error or time-out.
    BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
    // Returns when every byte has been handed to the system (their count), or SOCKET_ERROR.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    // Waits for the first data: what has arrived, 0 when the peer closed, or SOCKET_ERROR.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    void Close() override;

private:
    // Serves repainting until the socket reports one of `events` or `timeout`
    // passes; false on time-out. `happened` holds the reported events.
    bool Wait(long events, DWORD timeout, WSANETWORKEVENTS& happened);

    WSAEVENT m_event = WSA_INVALID_EVENT;
};
