// Helpers for the socket tests: Windows Sockets started once, loopback
// addresses, and a message pump that serves the thread's notifications.
#pragma once

#include "net/SocketAddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

inline sockaddr_in LoopbackAddress(uint16_t port) { return Ipv4SocketAddress(::htonl(INADDR_LOOPBACK), port); }

// The port a bound socket got from the system.
inline uint16_t BoundPort(SOCKET s)
{
    sockaddr_in address = {};
    int length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ::ntohs(address.sin_port);
}

// Dispatches the thread's messages until `done` holds or `milliseconds` pass.
template <class Predicate>
bool PumpUntil(Predicate done, DWORD milliseconds = 2000)
{
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > milliseconds)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

// Dispatches whatever arrives during `milliseconds`.
inline void PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

// Plain blocking UDP socket bound to 127.0.0.1, used as the far end.
class UdpPeer {
public:
    UdpPeer()
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in local = LoopbackAddress(0);
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~UdpPeer() { ::closesocket(m_socket); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int SendTo(uint16_t port, const void* data, int length) const
    {
        const sockaddr_in to = LoopbackAddress(port);
        return ::sendto(m_socket, static_cast<const char*>(data), length, 0,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    uint16_t Port() const { return BoundPort(m_socket); }

private:
    SOCKET m_socket;
};

class SocketsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    void TearDown() override { ::WSACleanup(); }
};

// Registered once for the whole test program.
inline ::testing::Environment* const socketsEnvironment =
    ::testing::AddGlobalTestEnvironment(new SocketsEnvironment);
