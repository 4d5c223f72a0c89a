#include "framework/Socket.h"

namespace {

void ServeRepainting()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT))
        ::DispatchMessageW(&msg);
}

}  // namespace

CSocket::~CSocket() { Close(); }

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, long lEvent)
{
    if (!CAsyncSocket::Create(nSocketPort, nSocketType, lEvent))
        return FALSE;
    // The waits below watch the socket through an event instead of the
    // notification window; this also ends the window's notifications.
    m_event = ::WSACreateEvent();
    if (m_event == WSA_INVALID_EVENT ||
        ::WSAEventSelect(m_hSocket, m_event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        Close();
        ::WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

void CSocket::Close()
{
    CAsyncSocket::Close();
    if (m_event != WSA_INVALID_EVENT) {
        ::WSACloseEvent(m_event);
        m_event = WSA_INVALID_EVENT;
    }
}

bool CSocket::Wait(long events, DWORD timeout, WSANETWORKEVENTS& happened)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        ServeRepainting();
        if (::WSAEnumNetworkEvents(m_hSocket, m_event, &happened) == SOCKET_ERROR)
            return false;
        if (happened.lNetworkEvents & events)
            return true;
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeout) {
            ::WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        ::MsgWaitForMultipleObjects(1, &m_event, FALSE, timeout - elapsed, QS_PAINT);
    }
}

BOOL CSocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen)
{
    if (m_event == WSA_INVALID_EVENT) {
        ::WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (::connect(m_hSocket, lpSockAddr, nSockAddrLen) == 0)
        return TRUE;
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
        return FALSE;
    WSANETWORKEVENTS happened;
    if (!Wait(FD_CONNECT, ConnectTimeoutMs, happened))
        return FALSE;
    const int error = happened.iErrorCode[FD_CONNECT_BIT];
    ::WSASetLastError(error);
    return error == 0;
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags)
{
    const char* bytes = static_cast<const char*>(lpBuf);
    int sent = 0;
    while (sent < nBufLen) {
        const int result = ::send(m_hSocket, bytes + sent, nBufLen - sent, nFlags);
        if (result != SOCKET_ERROR) {
            sent += result;
            continue;
        }
        WSANETWORKEVENTS happened;
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !Wait(FD_WRITE | FD_CLOSE, TransferTimeoutMs, happened))
            return SOCKET_ERROR;
    }
    return sent;
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags)
{
    for (;;) {
        const int result = ::recv(m_hSocket, static_cast<char*>(lpBuf), nBufLen, nFlags);
        if (result != SOCKET_ERROR)
            return result;
        WSANETWORKEVENTS happened;
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !Wait(FD_READ | FD_CLOSE, TransferTimeoutMs, happened))
            return SOCKET_ERROR;
    }
}
