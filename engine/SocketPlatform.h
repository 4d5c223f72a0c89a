// What each platform's socket file gives the shared socket operations
// (engine/Socket.cpp): the system's calls and error codes, by their meaning.
#pragma once

#include "net/SocketHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Readiness to wait for.
enum class Readiness { Read, Write };

// Waits at most `timeoutMs` until one of `sockets` is ready to read (an
// error pending counts as ready); >0 with `ready` set to their indexes, 0
// when the time passed, <0 on an error (an interruption by a signal too).
int PollSockets(const std::vector<NativeSocket>& sockets, int timeoutMs, std::vector<std::size_t>& ready);
// The same for one socket and `readiness`.
int PollSocket(const SocketHandle& socket, Readiness readiness, int timeoutMs);
// A connect in progress finished (>0), or the time passed (0), or an error (<0).
int WaitConnected(const SocketHandle& socket, int timeoutMs);
// The error a finished connect left on `socket`: 0 for none; <0 when it
// cannot be read (the error is then the last one).
int PendingSocketError(const SocketHandle& socket);

bool IsInProgress(int error);  // of a non-blocking connect
bool IsWouldBlock(int error);
bool IsRefused(int error);
bool IsInterrupted(int error);
void SetLastSocketError(int error);

// Sends what it can of `data` without waiting: the count, or <0 on an error.
long SendSome(const SocketHandle& socket, const char* data, std::size_t size);
// Receives at most `capacity` bytes without waiting: the count, 0 when the
// peer closed, <0 on an error.
long ReceiveSome(const SocketHandle& socket, char* buffer, std::size_t capacity);

// The local address `socket` is bound to (network order); 0 when it has none
// or it cannot be read.
uint32_t BoundAddress(const SocketHandle& socket);

// Makes `socket` leave by the interface `name`, where the system allows it;
// false with the error set when it refuses.
bool LeaveByInterface(const SocketHandle& socket, const std::string& name);
