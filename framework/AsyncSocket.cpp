/*
 * Ties a socket to the notification window of the calling thread, which knows the object by its
 * socket handle. As that window is looked up per thread, Socket, Close and the destructor belong
 * on the same thread.
 */
#include "framework/AsyncSocket.h"

#include "framework/SocketNotifyWindow.h"

#include <utility>

CAsyncSocket::~CAsyncSocket() { Close(); }

BOOL CAsyncSocket::Socket(int nSocketType, long lEvent, int nProtocolType, int nAddressFormat)
{
    SocketHandle socket(::socket(nAddressFormat, nSocketType, nProtocolType));
    if (!socket.IsOpen())
        return FALSE;
    SocketNotifyWindow& window = SocketNotifyWindow::ForThisThread();
    if (::WSAAsyncSelect(socket, window.Handle(), SocketNotifyWindow::NotifyMessage, lEvent) == SOCKET_ERROR)
        return FALSE;
    // The old socket goes only once the new one is set up, so a failed call leaves the object as
    // it was.
    Close();
    m_hSocket = std::move(socket);
    window.Attach(m_hSocket, this);
    return TRUE;
}

void CAsyncSocket::Close()
{
    if (!m_hSocket.IsOpen())
        return;
    // Detach needs the handle's value, so it comes before the close, after which Windows may give
    // the same value to another socket.
    SocketNotifyWindow::ForThisThread().Detach(m_hSocket);
    m_hSocket.Close();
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
