// CAsyncSocket: a non-blocking Windows socket whose readiness is reported to
// the On... members on the thread that created it, through the thread's
// hidden notification window. Windows re-arms FD_READ after every receive
// while data is queued, so a datagram socket gets one OnReceive per datagram.
#pragma once

#include "net/SocketHandle.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

class CAsyncSocket {
public:
    CAsyncSocket() = default;
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Opens the socket and asks for the given notifications (FD_READ,
    // FD_WRITE). FALSE on failure, with the reason in WSAGetLastError.
    BOOL Socket(int nSocketType, long lEvent, int nProtocolType = 0, int nAddressFormat = PF_INET);
    // Closes the socket and stops its notifications; nothing for a closed
    // socket. The thread's last socket error stays as it was.
    void Close();

    int SendTo(const void* lpBuf, int nBufLen, const SOCKADDR* lpSockAddr, int nSockAddrLen, int nFlags = 0);
    // One datagram; SOCKET_ERROR also when it is longer than the buffer.
    int ReceiveFrom(void* lpBuf, int nBufLen, SOCKADDR* lpSockAddr, int* lpSockAddrLen, int nFlags = 0);

    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);

    SocketHandle m_hSocket;
};
