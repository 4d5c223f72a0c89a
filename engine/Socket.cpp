/*
 * Wraps non-blocking sockets in calls with a time limit. Connecting, sending and receiving each
 * try the operation first, and wait for readiness only when the system says it would block, is in
 * progress or was interrupted. Their time is counted from one start point, so repeated waits do
 * not extend the limit. Failures leave their code in the thread's last socket error, which the
 * loops read right after the call that set it.
 */
#include "engine/Socket.h"

#include "engine/SocketPlatform.h"
#include "net/SocketAddress.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What is left of `limitMs` counted from `start`, in whole milliseconds.
int RemainingMs(Clock::time_point start, unsigned limitMs)
{
    // Whole milliseconds spent are rounded down, so the rest is rounded up: with a limit of 500,
    // 120.7 ms spent leaves 380, and 0 comes only once the full limit has passed.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= static_cast<long long>(limitMs) ? 0 : static_cast<int>(limitMs - spent);
}

// After a connect in progress was seen finished: how it ended.
ConnectResult ConnectOutcome(const SocketHandle& socket)
{
    const int error = PendingSocketError(socket);
    if (error == 0)
        return ConnectResult::Connected;
    // The pending error was read from the socket, so it is stored as the last error for callers
    // that ask LastSocketError() after a failed connect.
    if (error > 0)
        SetLastSocketError(error);
    return IsRefused(error) ? ConnectResult::Refused : ConnectResult::Failed;
}

}  // namespace

std::vector<std::size_t> WaitReadable(const std::vector<NativeSocket>& sockets, int timeoutMs)
{
    if (sockets.empty()) {
        // Polling an empty set fails at once on Windows; the caller still expects the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
        return {};
    }
    std::vector<std::size_t> ready;
    PollSockets(sockets, timeoutMs, ready);
    return ready;
}

bool LeaveFrom(const SocketHandle& socket, uint32_t localAddress, const std::string& interfaceName)
{
    if (!interfaceName.empty() && !LeaveByInterface(socket, interfaceName))
        return false;
    // Port 0 lets the system pick a free local port.
    const sockaddr_in source = Ipv4SocketAddress(localAddress, 0);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
}

std::optional<uint32_t> RouteSourceFor(uint32_t address)
{
    // A socket of its own each time: the first connect binds a socket to the
    // source of that route for good.
    const SocketHandle socket = OpenSocket(SocketKind::Datagram);
    const sockaddr_in peer = Ipv4SocketAddress(address, 9);
    if (!socket.IsOpen() || ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return std::nullopt;
    // The connect made the system choose a source address, which is now the socket's own; 0 means
    // that none was chosen.
    const uint32_t source = BoundAddress(socket);
    if (source == 0)
        return std::nullopt;
    return source;
}

ConnectResult ConnectWithin(const SocketHandle& socket, uint32_t address, unsigned short port, unsigned limitMs,
                            const std::function<bool()>& abandon, int checkMs)
{
    const sockaddr_in peer = Ipv4SocketAddress(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return ConnectResult::Connected;
    const int error = LastSocketError();
    // On a non-blocking socket "in progress" is the normal answer; any other error is final.
    if (!IsInProgress(error))
        return IsRefused(error) ? ConnectResult::Refused : ConnectResult::Failed;

    const Clock::time_point start = Clock::now();
    int ready = 0;
    while (ready == 0 || (ready < 0 && IsInterrupted(LastSocketError()))) {
        // Asked before the time is checked, so a stop wins over a timeout when both hold.
        if (abandon && abandon())
            return ConnectResult::Abandoned;
        const int left = RemainingMs(start, limitMs);
        if (left == 0)
            return ConnectResult::TimedOut;
        // Waits in slices so that `abandon` is asked again: with 500 ms left and a checkMs of 200
        // the slices are about 200, 200 and 100. An interrupted wait goes round again with the
        // time that is left.
        ready = WaitConnected(socket, std::min(left, checkMs));
    }
    // Ready means only that the attempt has ended, perhaps in failure, so the socket is asked for
    // the outcome.
    return ready < 0 ? ConnectResult::Failed : ConnectOutcome(socket);
}

// The limit covers the whole of `data`, but is looked at only when the system takes nothing more.
// On false, a first part may already have been sent.
bool SendAll(const SocketHandle& socket, const std::string& data, unsigned limitMs)
{
    const Clock::time_point start = Clock::now();
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long count = SendSome(socket, data.data() + sent, data.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        // The last error means something only after a negative count; a count of 0 goes on to wait
        // for room.
        if (count < 0 && !IsWouldBlock(LastSocketError()) && !IsInterrupted(LastSocketError()))
            return false;
        const int left = RemainingMs(start, limitMs);
        // Only a result of 0, the time running out, ends it here; after an error in the wait the
        // next send decides.
        if (left == 0 || PollSocket(socket, Readiness::Write, left) == 0)
            return false;
    }
    return true;
}

ReceiveResult ReceiveOnceWithin(const SocketHandle& socket, char* buffer, std::size_t capacity, unsigned limitMs,
                                std::size_t& received)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        const long count = ReceiveSome(socket, buffer, capacity);
        if (count > 0) {
            received = static_cast<std::size_t>(count);
            return ReceiveResult::Received;
        }
        // The other side has ended the stream. `received` is left untouched here, as in every
        // result but Received.
        if (count == 0)
            return ReceiveResult::Closed;
        if (!IsWouldBlock(LastSocketError()) && !IsInterrupted(LastSocketError()))
            return ReceiveResult::Failed;
        // Reached only when there was nothing to read yet, so data already waiting is returned
        // even with a limit of 0.
        const int left = RemainingMs(start, limitMs);
        if (left == 0 || PollSocket(socket, Readiness::Read, left) == 0)
            return ReceiveResult::TimedOut;
    }
}
