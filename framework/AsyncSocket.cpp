#include "framework/AsyncSocket.h"

#include "framework/SocketNotifyWindow.h"

CAsyncSocket::~CAsyncSocket() { Close(); }

BOOL CAsyncSocket::Socket(int nSocketType, long lEvent, int nProtocolType, int nAddressFormat)
{
    const SOCKET s = ::socket(nAddressFormat, nSocketType, nProtocolType);
    if (s == INVALID_SOCKET)
        return FALSE;
    if (nSocketType == SOCK_DGRAM) {
        // Datagrams come in bursts (the answers to a broadcast) and one that
        // finds the receive buffer full is lost: ask for a large buffer. The
        // system grants what it allows; the default holds only a few hundred.
        const int size = DatagramReceiveBufferBytes;
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    }
    SocketNotifyWindow& window = SocketNotifyWindow::ForThisThread();
    if (::WSAAsyncSelect(s, window.Handle(), SocketNotifyWindow::NotifyMessage, lEvent) == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        return FALSE;
    }
    m_hSocket = s;
    window.Attach(s, this);
    return TRUE;
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent)
{
    if (!Socket(nSocketType, lEvent))
        return FALSE;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(nSocketPort));
    address.sin_addr.s_addr = INADDR_ANY;
    if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        Close();
        ::WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    SocketNotifyWindow::ForThisThread().Detach(m_hSocket);
    ::closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, const SOCKADDR* lpSockAddr, int nSockAddrLen, int nFlags)
{
    return ::sendto(m_hSocket, static_cast<const char*>(lpBuf), nBufLen, nFlags, lpSockAddr, nSockAddrLen);
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, SOCKADDR* lpSockAddr, int* lpSockAddrLen, int nFlags)
{
    return ::recvfrom(m_hSocket, static_cast<char*>(lpBuf), nBufLen, nFlags, lpSockAddr, lpSockAddrLen);
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
