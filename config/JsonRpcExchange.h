// What one JSON-RPC exchange with a device is, for every front end: a TCP
// connection of its own to this port, the request's exact bytes, one answer
// of at most MaxAnswerBytes, and how long each step may wait.
#pragma once

#include <cstddef>
#include <string>

constexpr unsigned short JsonRpcPort = 2353;
constexpr std::size_t MaxAnswerBytes = 1024;

// Connecting, and then the answer, each wait at most this long: a device that
// accepts the connection and never answers gives an empty answer. Connecting
// outlasts the first retries of a lost connection request (Windows sends the
// first after 3 s, the next 6 s later), so one lost packet does not make a
// present device look unreachable.
constexpr unsigned ConnectLimitMs = 10000;
constexpr unsigned AnswerLimitMs = 5000;

// The answer in the `count` bytes that the exchange's one receive brought (0
// when none came): those before the first zero byte, at most MaxAnswerBytes.
std::string AnswerText(const char* received, std::size_t count);
