// The shared socket handle on Windows Sockets.
#include "net/SocketHandle.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"

#include <utility>

TEST(SocketHandleTest, OwnsOneSocketAndClosesItKeepingTheLastError)
{
    SocketHandle first(::socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_TRUE(first.IsOpen());
    // Kept because the moved-from handle no longer gives this value, and the check after the close
    // needs it.
    const SOCKET raw = first;
    SocketHandle second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second, raw);

    ::WSASetLastError(WSAEADDRINUSE);
    // Assigning an empty handle closes the socket; the error set just before must survive, so
    // cleanup cannot hide the cause of a failure.
    second = SocketHandle();
    EXPECT_EQ(::WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_FALSE(second.IsOpen());
    // The socket is gone: using it fails.
    int type = 0;
    int length = sizeof type;
    EXPECT_EQ(::getsockopt(raw, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), SOCKET_ERROR);
    EXPECT_EQ(::WSAGetLastError(), WSAENOTSOCK);
}
