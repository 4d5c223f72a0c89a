// The shared socket handle on POSIX, with sockets that reach no network.
#include "net/SocketHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

SocketHandle LocalSocket() { return SocketHandle(::socket(AF_UNIX, SOCK_DGRAM, 0)); }

// F_GETFD only reads the descriptor's flags and fails for a number that is not open. Ask before
// opening anything else, since the system may hand a closed number out again.
bool IsOpenDescriptor(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(SocketHandleTest, OwnsOneSocketAndClosesItKeepingTheLastError)
{
    SocketHandle first = LocalSocket();
    ASSERT_TRUE(first.IsOpen());
    // Converting to the raw number leaves ownership with the handle.
    const int raw = first;
    SocketHandle second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(first, NoSocket);
    EXPECT_EQ(second, raw);

    // Stands in for the error of an earlier failed call; the assignment below closes the socket
    // and must leave errno as it was.
    errno = EADDRINUSE;
    second = SocketHandle();
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_FALSE(IsOpenDescriptor(raw));
}

TEST(SocketHandleTest, MoveAssignmentClosesWhatItHeld)
{
    SocketHandle kept = LocalSocket();
    SocketHandle replaced = LocalSocket();
    const int keptRaw = kept;
    const int replacedRaw = replaced;
    replaced = std::move(kept);
    EXPECT_FALSE(IsOpenDescriptor(replacedRaw));
    EXPECT_EQ(replaced, keptRaw);
    EXPECT_TRUE(IsOpenDescriptor(keptRaw));
}

TEST(SocketHandleTest, ReleaseGivesTheSocketUpOpen)
{
    // Declared outside the block, so the check comes after the handle's destructor, which must not
    // close a released socket. The test then closes it itself.
    int raw = NoSocket;
    {
        SocketHandle handle = LocalSocket();
        raw = handle.Release();
        EXPECT_FALSE(handle.IsOpen());
    }
    EXPECT_TRUE(IsOpenDescriptor(raw));
    ::close(raw);
}

}  // namespace
