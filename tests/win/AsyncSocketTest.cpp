/*
 * Runs the socket classes against real UDP sockets on the loopback interface. A RecordingSocket is
 * opened on a free port, a UdpPeer sends to that port, and the notifications are served while the
 * test pumps messages. What the handlers recorded is then compared, so a test has to pump before
 * it looks.
 */
#include "framework/AsyncSocket.h"
#include "framework/Socket.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"

#include <string>
#include <vector>

namespace {

// Reads one datagram per receive notification and keeps what it read.
class RecordingSocket : public CAsyncSocket {
public:
    // Reads exactly once for each call: a loop that emptied the queue would hide whether every
    // datagram gets its own notification.
    void OnReceive(int nErrorCode) override
    {
        ++notifications;
        lastError = nErrorCode;
        char buffer[256];
        sockaddr_in from = {};
        int fromLength = sizeof from;
        const int received = ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLength);
        results.push_back(received);
        if (received > 0)
            datagrams.emplace_back(buffer, received);
        else
            errors.push_back(::WSAGetLastError());
    }
    void OnSend(int) override { ++sendNotifications; }

    int notifications = 0;
    int sendNotifications = 0;
    // Starts at a value other than 0, so that a 0 shows a notification came without error.
    int lastError = -1;
    std::vector<int> results;
    std::vector<int> errors;
    std::vector<std::string> datagrams;
};

// Port 0 lets the system choose a free port, which is returned for the peer to send to.
uint16_t OpenOnLoopback(RecordingSocket& socket)
{
    EXPECT_TRUE(socket.Socket(SOCK_DGRAM, FD_READ | FD_WRITE, 0, AF_INET));
    const sockaddr_in local = LoopbackAddress(0);
    EXPECT_EQ(::bind(socket.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    return BoundPort(socket.m_hSocket);
}

}  // namespace

TEST(CAsyncSocketTest, OneReceiveNotificationPerQueuedDatagram)
{
    RecordingSocket socket;
    const uint16_t port = OpenOnLoopback(socket);
    UdpPeer peer;
    // Queue them all before any notification is served.
    for (const char* text : {"one", "two", "three", "four", "five"})
        ASSERT_EQ(peer.SendTo(port, text, static_cast<int>(std::string(text).size())), int(std::string(text).size()));
    ASSERT_TRUE(PumpUntil([&] { return socket.datagrams.size() == 5; }));
    // Goes on pumping after the fifth datagram, so that a surplus notification would show in the
    // count.
    PumpFor(200);
    EXPECT_EQ(socket.notifications, 5);
    EXPECT_EQ(socket.datagrams, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(socket.lastError, 0);
}

// Winsock reports FD_WRITE once a socket is writable, so OnSend comes without anything having been
// sent.
TEST(CAsyncSocketTest, WritableSocketGetsOnSend)
{
    RecordingSocket socket;
    OpenOnLoopback(socket);
    EXPECT_TRUE(PumpUntil([&] { return socket.sendNotifications > 0; }));
}

TEST(CAsyncSocketTest, DatagramLongerThanTheBufferIsAFailedReceive)
{
    RecordingSocket socket;
    const uint16_t port = OpenOnLoopback(socket);
    UdpPeer peer;
    // 300 bytes do not fit the 256 of the buffer in OnReceive. The second datagram shows that
    // notifications go on after the failed read.
    const std::string big(300, 'x');
    peer.SendTo(port, big.data(), static_cast<int>(big.size()));
    peer.SendTo(port, "after", 5);
    ASSERT_TRUE(PumpUntil([&] { return socket.datagrams.size() == 1; }));
    // Calling front on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(socket.results.empty());
    EXPECT_EQ(socket.results.front(), SOCKET_ERROR);
    EXPECT_EQ(socket.errors.front(), WSAEMSGSIZE);
    EXPECT_EQ(socket.datagrams.front(), "after");
}

TEST(CAsyncSocketTest, CloseStopsNotificationsAndIsRepeatable)
{
    RecordingSocket socket;
    const uint16_t port = OpenOnLoopback(socket);
    socket.Close();
    EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
    socket.Close();
    UdpPeer peer;
    peer.SendTo(port, "late", 4);
    PumpFor(200);
    EXPECT_EQ(socket.notifications, 0);
}

TEST(CAsyncSocketTest, FailedSocketReportsTheReason)
{
    RecordingSocket socket;
    // A datagram socket cannot use the TCP protocol, so creation fails.
    EXPECT_FALSE(socket.Socket(SOCK_DGRAM, FD_READ, IPPROTO_TCP, AF_INET));
    EXPECT_NE(::WSAGetLastError(), 0);
    EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
}

TEST(CSocketTest, CreateBindsToTheGivenPort)
{
    CSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM));
    const uint16_t port = BoundPort(socket.m_hSocket);
    EXPECT_NE(port, 0);
    CSocket second;
    EXPECT_FALSE(second.Create(port, SOCK_DGRAM));
    // The reason must still be readable after Create has failed and left the handle invalid.
    EXPECT_EQ(::WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(second.m_hSocket, INVALID_SOCKET);
}
