// The command-line program's sockets: the few IPv4 operations it needs on
// the shared handle, the same on POSIX and on Windows Sockets. Addresses are
// in network byte order.
#pragma once

#include "net/SocketHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Windows Sockets started for the object's lifetime; nothing to do on POSIX.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
    // 0, or the error code of the start-up.
    int Error() const { return m_error; }

private:
    int m_error = 0;
};

// The error of the calling thread's last failed socket call, and its text.
int LastSocketError();
std::string SocketErrorText(int error);
bool IsPermissionError(int error);

enum class SocketKind { Datagram, Stream };
// A non-blocking IPv4 socket; not open when the system refused one.
SocketHandle OpenSocket(SocketKind kind);

// Waits at most `timeoutMs` (negative: without limit) until one of `sockets`
// has something to read. Returns the indexes of those that have; empty when
// the time passed or the wait was interrupted by a signal.
std::vector<std::size_t> WaitReadable(const std::vector<NativeSocket>& sockets, int timeoutMs);

// Makes `socket` leave from `localAddress` and, where the system allows
// choosing it (Linux), by the interface `interfaceName` (empty: the one the
// routing picks for the address). With the same subnet on two interfaces the
// source address alone does not choose the interface on Linux. False, with
// the error in LastSocketError(), when the system refuses.
bool LeaveFrom(const SocketHandle& socket, uint32_t localAddress, const std::string& interfaceName);

// The local address the host's routing sends a datagram to `address` from;
// nothing when no route leads there. Looked up by connecting a datagram
// socket, which sends nothing.
std::optional<uint32_t> RouteSourceFor(uint32_t address);

enum class ConnectResult { Connected, Refused, TimedOut, Failed, Abandoned };
// Connects `socket` (a stream socket) to address:port, waiting at most
// `limitMs`; gives up (Abandoned) as soon as `abandon` says so, asked at
// least every `checkMs` while it waits.
ConnectResult ConnectWithin(const SocketHandle& socket, uint32_t address, unsigned short port, unsigned limitMs,
                            const std::function<bool()>& abandon, int checkMs);

// Hands every byte of `data` to the system, waiting at most `limitMs` for room.
bool SendAll(const SocketHandle& socket, const std::string& data, unsigned limitMs);

enum class ReceiveResult { Received, Closed, TimedOut, Failed };
// One receive of at most `capacity` bytes, waiting at most `limitMs` for the
// first data; `received` is the count on ReceiveResult::Received.
ReceiveResult ReceiveOnceWithin(const SocketHandle& socket, char* buffer, std::size_t capacity, unsigned limitMs,
                                std::size_t& received);
