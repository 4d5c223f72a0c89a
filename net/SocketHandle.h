// SocketHandle: owns one socket of the system and closes it when it goes,
// the same for both programs on POSIX and on Windows Sockets. Closing leaves
// the thread's last socket error as it was, so a failure's reason survives
// the cleanup that follows it.
#pragma once

#include <cstdint>

#ifdef _WIN32
// A SOCKET, spelled without the Windows headers so that portable headers
// can hold a handle; SocketHandle.cpp checks that the two are one type.
using NativeSocket = std::uintptr_t;
constexpr NativeSocket NoSocket = ~NativeSocket{0};  // INVALID_SOCKET
#else
using NativeSocket = int;
constexpr NativeSocket NoSocket = -1;
#endif

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(NativeSocket socket) : m_socket(socket) {}
    ~SocketHandle() { Close(); }
    SocketHandle(SocketHandle&& other) noexcept : m_socket(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    // The socket, NoSocket when there is none.
    operator NativeSocket() const { return m_socket; }
    bool IsOpen() const { return m_socket != NoSocket; }

    // Nothing when there is no socket. The last socket error (errno on
    // POSIX, WSAGetLastError on Windows) stays as it was.
    void Close();
    NativeSocket Release();

private:
    NativeSocket m_socket = NoSocket;
};
