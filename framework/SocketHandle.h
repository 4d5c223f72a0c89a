// SocketHandle: owns one Windows socket and closes it when it goes. Closing
// leaves the thread's last socket error as it was, so a failure's reason
// survives the cleanup that follows it.
#pragma once

#include <winsock2.h>

class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(SOCKET socket) : m_socket(socket) {}
    ~SocketHandle() { Close(); }
    SocketHandle(SocketHandle&& other) noexcept : m_socket(other.Release()) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    // The socket, INVALID_SOCKET when there is none.
    operator SOCKET() const { return m_socket; }
    bool IsOpen() const { return m_socket != INVALID_SOCKET; }

    // Nothing when there is no socket.
    void Close();
    SOCKET Release();

private:
    SOCKET m_socket = INVALID_SOCKET;
};
