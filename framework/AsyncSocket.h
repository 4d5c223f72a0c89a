// CAsyncSocket: a non-blocking Windows socket whose readiness is reported to
// the On... members on the thread that created it, through the thread's
// hidden notification window. Windows re-arms FD_READ after every receive
// while data is queued, so a datagram socket gets one OnReceive per datagram.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

class CAsyncSocket {
public:
    static constexpr long AllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    // The receive buffer a datagram socket asks for.
    static constexpr int DatagramReceiveBufferBytes = 1 << 20;

    CAsyncSocket() = default;
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Opens the socket and asks for the given notifications; a datagram
    // socket also asks for a large receive buffer. FALSE on failure, with the
    // reason in WSAGetLastError.
    BOOL Socket(int nSocketType = SOCK_STREAM, long lEvent = AllEvents, int nProtocolType = 0,
                int nAddressFormat = PF_INET);
    // Socket, then bind to the given port of any local address.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = AllEvents);
    // Closes the socket and stops its notifications; nothing for a closed socket.
    virtual void Close();

    int SendTo(const void* lpBuf, int nBufLen, const SOCKADDR* lpSockAddr, int nSockAddrLen, int nFlags = 0);
    // One datagram; SOCKET_ERROR also when it is longer than the buffer.
    int ReceiveFrom(void* lpBuf, int nBufLen, SOCKADDR* lpSockAddr, int* lpSockAddrLen, int nFlags = 0);

    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnOutOfBandData(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnConnect(int nErrorCode);
    virtual void OnClose(int nErrorCode);

    operator SOCKET() const { return m_hSocket; }

    SOCKET m_hSocket = INVALID_SOCKET;
};
