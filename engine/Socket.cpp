#include "engine/Socket.h"

#include "net/SocketAddress.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

using PollEntry = WSAPOLLFD;
using Length = int;        // of a send or receive
using OptionLength = int;
constexpr int SendFlags = 0;

int PollNative(PollEntry* entries, std::size_t count, int timeoutMs)
{
    return ::WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}
bool IsInProgress(int error) { return error == WSAEWOULDBLOCK; }
bool IsWouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool IsRefused(int error) { return error == WSAECONNREFUSED; }
bool IsInterrupted(int error) { return error == WSAEINTR; }
void SetLastSocketError(int error) { ::WSASetLastError(error); }

// A connect in progress: WSAPoll does not report a failed one on every
// Windows version, select does (in the exception set).
int WaitConnected(const SocketHandle& socket, int timeoutMs)
{
    const SOCKET handle = socket;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    timeval limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return ::select(0, nullptr, &writable, &failed, &limit);
}

#else

using PollEntry = pollfd;
using Length = std::size_t;
using OptionLength = socklen_t;
constexpr int SendFlags = MSG_NOSIGNAL;  // a closed peer gives an error, not SIGPIPE

int PollNative(PollEntry* entries, std::size_t count, int timeoutMs)
{
    return ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
}
bool IsInProgress(int error) { return error == EINPROGRESS; }
bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool IsRefused(int error) { return error == ECONNREFUSED; }
bool IsInterrupted(int error) { return error == EINTR; }
void SetLastSocketError(int error) { errno = error; }

int WaitConnected(const SocketHandle& socket, int timeoutMs)
{
    pollfd entry = {socket, POLLOUT, 0};
    return ::poll(&entry, 1, timeoutMs);
}

#endif

using Clock = std::chrono::steady_clock;

// What is left of `limitMs` counted from `start`, in whole milliseconds.
int RemainingMs(Clock::time_point start, unsigned limitMs)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= static_cast<long long>(limitMs) ? 0 : static_cast<int>(limitMs - spent);
}

// Waits until `socket` is readable (or writable): >0 ready, 0 time passed, <0 error.
int WaitOne(const SocketHandle& socket, short events, int timeoutMs)
{
    PollEntry entry = {};
    entry.fd = socket;
    entry.events = events;
    return PollNative(&entry, 1, timeoutMs);
}

}  // namespace

#ifdef _WIN32

SocketLibrary::SocketLibrary()
{
    WSADATA data;
    m_error = ::WSAStartup(MAKEWORD(2, 2), &data);
}

SocketLibrary::~SocketLibrary()
{
    if (m_error == 0)
        ::WSACleanup();
}

int LastSocketError() { return ::WSAGetLastError(); }

std::string SocketErrorText(int error)
{
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text,
                         nullptr);
    std::string result(text, length);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(error) : result + " (" + std::to_string(error) + ")";
}

bool IsPermissionError(int error) { return error == WSAEACCES; }

SocketHandle OpenSocket(SocketKind kind)
{
    SocketHandle socket(::socket(AF_INET, kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM, 0));
    u_long nonBlocking = 1;
    if (socket.IsOpen() && ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        socket.Close();
    return socket;
}

#else

SocketLibrary::SocketLibrary() = default;
SocketLibrary::~SocketLibrary() = default;

int LastSocketError() { return errno; }

std::string SocketErrorText(int error) { return std::strerror(error); }

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

SocketHandle OpenSocket(SocketKind kind)
{
    const int type = kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM;
    return SocketHandle(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

#endif

std::vector<std::size_t> WaitReadable(const std::vector<NativeSocket>& sockets, int timeoutMs)
{
    if (sockets.empty()) {
        // WSAPoll refuses an empty set at once; the caller still expects the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
        return {};
    }
    std::vector<PollEntry> entries(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        entries[i].fd = sockets[i];
        entries[i].events = POLLIN;
    }
    std::vector<std::size_t> ready;
    if (PollNative(entries.data(), entries.size(), timeoutMs) <= 0)
        return ready;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An error pending on a datagram socket shows as readable too: the
        // read then takes it off.
        if (entries[i].revents & (POLLIN | POLLERR))
            ready.push_back(i);
    }
    return ready;
}

bool LeaveFrom(const SocketHandle& socket, uint32_t localAddress, const std::string& interfaceName)
{
#ifndef _WIN32
    if (!interfaceName.empty() && ::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(),
                                               static_cast<socklen_t>(interfaceName.size())) != 0)
        return false;
#else
    // Windows sends from an address by its interface: the address is enough.
    (void)interfaceName;
#endif
    const sockaddr_in source = Ipv4SocketAddress(localAddress, 0);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
}

ConnectResult ConnectWithin(const SocketHandle& socket, uint32_t address, unsigned short port, unsigned limitMs,
                            const std::function<bool()>& abandon, int checkMs)
{
    const sockaddr_in peer = Ipv4SocketAddress(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return ConnectResult::Connected;
    int error = LastSocketError();
    if (!IsInProgress(error))
        return IsRefused(error) ? ConnectResult::Refused : ConnectResult::Failed;

    const Clock::time_point start = Clock::now();
    int ready = 0;
    while (ready == 0 || (ready < 0 && IsInterrupted(LastSocketError()))) {
        if (abandon && abandon())
            return ConnectResult::Abandoned;
        const int left = RemainingMs(start, limitMs);
        if (left == 0)
            return ConnectResult::TimedOut;
        ready = WaitConnected(socket, std::min(left, checkMs));
    }
    error = 0;
    OptionLength length = sizeof error;
    if (ready < 0 ||
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return ConnectResult::Failed;
    if (error == 0)
        return ConnectResult::Connected;
    SetLastSocketError(error);
    return IsRefused(error) ? ConnectResult::Refused : ConnectResult::Failed;
}

bool SendAll(const SocketHandle& socket, const std::string& data, unsigned limitMs)
{
    const Clock::time_point start = Clock::now();
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto count =
            ::send(socket, data.data() + sent, static_cast<Length>(data.size() - sent), SendFlags);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && !IsWouldBlock(LastSocketError()) && !IsInterrupted(LastSocketError()))
            return false;
        const int left = RemainingMs(start, limitMs);
        if (left == 0 || WaitOne(socket, POLLOUT, left) == 0)
            return false;
    }
    return true;
}

ReceiveResult ReceiveOnceWithin(const SocketHandle& socket, char* buffer, std::size_t capacity, unsigned limitMs,
                                std::size_t& received)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        const auto count = ::recv(socket, buffer, static_cast<Length>(capacity), 0);
        if (count > 0) {
            received = static_cast<std::size_t>(count);
            return ReceiveResult::Received;
        }
        if (count == 0)
            return ReceiveResult::Closed;
        if (!IsWouldBlock(LastSocketError()) && !IsInterrupted(LastSocketError()))
            return ReceiveResult::Failed;
        const int left = RemainingMs(start, limitMs);
        if (left == 0 || WaitOne(socket, POLLIN, left) == 0)
            return ReceiveResult::TimedOut;
    }
}
