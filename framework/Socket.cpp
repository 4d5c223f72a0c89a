/*
 * Gives a non-blocking socket blocking calls. Create ties the socket to an event; Connect, Send
 * and Receive first try the system call and, on WSAEWOULDBLOCK, let Wait dispatch paint messages
 * until the event reports progress or time runs out. Send and Receive then try again, while
 * Connect takes its outcome from the reported event. Create has to succeed before Connect can.
 */
#include "framework/Socket.h"

#include "net/SocketAddress.h"

#include <utility>

namespace {

void ServeRepainting()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT))
        ::DispatchMessageW(&msg);
}

}  // namespace

void CSocket::SetTimeLimits(DWORD connectMs, DWORD transferMs)
{
    m_connectLimitMs = connectMs;
    m_transferLimitMs = transferMs;
}

BOOL CSocket::Create(UINT nSocketPort, int nSocketType)
{
    Close();
    SocketHandle socket(::socket(PF_INET, nSocketType, 0));
    if (!socket.IsOpen())
        return FALSE;
    const sockaddr_in address = Ipv4SocketAddress(INADDR_ANY, static_cast<uint16_t>(nSocketPort));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
        return FALSE;
    std::unique_ptr<void, EventCloser> event(::WSACreateEvent());
    // WSAEventSelect also makes the socket non-blocking, which is why later calls can end in
    // WSAEWOULDBLOCK.
    if (!event || ::WSAEventSelect(socket, event.get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
        return FALSE;
    // The members are set only after every step has worked, so a failed Create leaves the object
    // closed.
    m_hSocket = std::move(socket);
    m_event = std::move(event);
    return TRUE;
}

void CSocket::Close()
{
    m_hSocket.Close();
    m_event.reset();
}

bool CSocket::Wait(long events, DWORD timeout, WSANETWORKEVENTS& happened)
{
    const DWORD start = ::GetTickCount();
    HANDLE event = m_event.get();
    for (;;) {
        ServeRepainting();
        // This call also resets the event, so the next wait sleeps until something new is
        // reported.
        if (::WSAEnumNetworkEvents(m_hSocket, event, &happened) == SOCKET_ERROR)
            return false;
        if (happened.lNetworkEvents & events)
            return true;
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeout) {
            ::WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        ::MsgWaitForMultipleObjects(1, &event, FALSE, timeout - elapsed, QS_PAINT);
    }
}

BOOL CSocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen)
{
    if (!m_event) {
        ::WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (::connect(m_hSocket, lpSockAddr, nSockAddrLen) == 0)
        return TRUE;
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
        return FALSE;
    WSANETWORKEVENTS happened;
    if (!Wait(FD_CONNECT, m_connectLimitMs, happened))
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
            // The system may take only part: if 600 of 1000 bytes go, the next call offers 400
            // from offset 600.
            sent += result;
            continue;
        }
        WSANETWORKEVENTS happened;
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !Wait(FD_WRITE | FD_CLOSE, m_transferLimitMs, happened))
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
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !Wait(FD_READ | FD_CLOSE, m_transferLimitMs, happened))
            return SOCKET_ERROR;
    }
}
