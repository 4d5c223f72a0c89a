// One JSON-RPC exchange with a device: a TCP connection of its own to port
// 2353, the request's exact bytes, one receive of at most 1024 bytes.
#pragma once

#include "config/JsonRpcExchange.h"

#include <cstdint>
#include <string>

// ipAddress in network byte order. Blocks for the exchange, serving only
// repainting. Every failure shows as an empty answer, or as the part of the
// answer that arrived; the answer is what AnswerText keeps.
std::string SendJsonRequest(uint32_t ipAddress, const std::string& request);
