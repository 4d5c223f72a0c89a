// Windows: Windows Sockets. A socket bound to an address sends by that
// address's interface: nothing more chooses it.
#include "engine/Socket.h"
#include "engine/SocketPlatform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

SocketLibrary::SocketLibrary()
{
    WSADATA data;
    // WSAStartup returns its error directly, not through WSAGetLastError. The code is kept because
    // the destructor needs it.
    m_error = ::WSAStartup(MAKEWORD(2, 2), &data);
}

SocketLibrary::~SocketLibrary()
{
    // WSACleanup has to match a successful WSAStartup, so a failed start is not undone.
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
    // System messages end in a full stop and a line break, which would separate the text from the
    // number added below. When the system has no English text for the code, length is 0 and the
    // result is, for example, "error 10061".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(error) : result + " (" + std::to_string(error) + ")";
}

bool IsPermissionError(int error) { return error == WSAEACCES; }

SocketHandle OpenSocket(SocketKind kind)
{
    SocketHandle socket(::socket(AF_INET, kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM, 0));
    u_long nonBlocking = 1;
    // A socket that cannot be made non-blocking is closed, so the caller has only IsOpen to test.
    if (socket.IsOpen() && ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        socket.Close();
    return socket;
}

// Adds the indexes of readable sockets to `ready` without clearing it first. The returned count is
// WSAPoll's own: it also includes sockets that show only a hang-up or an invalid handle, which are
// not added.
int PollSockets(const std::vector<NativeSocket>& sockets, int timeoutMs, std::vector<std::size_t>& ready)
{
    std::vector<WSAPOLLFD> entries(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        entries[i].fd = sockets[i];
        entries[i].events = POLLIN;
    }
    const int result = ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeoutMs);
    for (std::size_t i = 0; result > 0 && i < entries.size(); ++i) {
        // An error pending on a datagram socket shows as readable too: the
        // read then takes it off.
        if (entries[i].revents & (POLLIN | POLLERR))
            ready.push_back(i);
    }
    return result;
}

int PollSocket(const SocketHandle& socket, Readiness readiness, int timeoutMs)
{
    WSAPOLLFD entry = {};
    entry.fd = socket;
    entry.events = readiness == Readiness::Read ? POLLIN : POLLOUT;
    // A positive result can also mean an error or a hang-up, since revents is not looked at here;
    // 0 means the time ran out.
    return ::WSAPoll(&entry, 1, timeoutMs);
}

// WSAPoll does not report a failed connect on every Windows version; select
// does (in the exception set).
int WaitConnected(const SocketHandle& socket, int timeoutMs)
{
    const SOCKET handle = socket;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    // Splits the limit into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. Unlike
    // with WSAPoll, a negative timeoutMs does not mean an endless wait.
    timeval limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // A positive result says only that the connect has ended, well or badly; PendingSocketError
    // tells which. Windows ignores the first argument.
    return ::select(0, nullptr, &writable, &failed, &limit);
}

int PendingSocketError(const SocketHandle& socket)
{
    int error = 0;
    int length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call no longer sees the same error. 0 means no
    // error is pending, -1 that the query itself failed.
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 ? error : -1;
}

// Windows reports a non-blocking connect under way as WSAEWOULDBLOCK, so this test is the same as
// the next one.
bool IsInProgress(int error) { return error == WSAEWOULDBLOCK; }
bool IsWouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool IsRefused(int error) { return error == WSAECONNREFUSED; }
bool IsInterrupted(int error) { return error == WSAEINTR; }
void SetLastSocketError(int error) { ::WSASetLastError(error); }

long SendSome(const SocketHandle& socket, const char* data, std::size_t size)
{
    // May take fewer bytes than given, so the caller has to send the rest. The size must fit an
    // int.
    return ::send(socket, data, static_cast<int>(size), 0);
}

long ReceiveSome(const SocketHandle& socket, char* buffer, std::size_t capacity)
{
    // On a stream 0 means that the peer has closed its side; on a datagram socket it is an empty
    // datagram.
    return ::recv(socket, buffer, static_cast<int>(capacity), 0);
}

uint32_t BoundAddress(const SocketHandle& socket)
{
    sockaddr_in name = {};
    int length = sizeof name;
    // 0 is also the result for a socket bound to no particular address, so it does not by itself
    // mean failure.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&name), &length) != 0 || name.sin_family != AF_INET)
        return 0;
    return name.sin_addr.s_addr;
}

bool LeaveByInterface(const SocketHandle&, const std::string&) { return true; }
