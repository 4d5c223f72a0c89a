// The command-line program's JSON-RPC exchange with a device: a TCP
// connection of its own to JsonRpcPort, the request's exact bytes, one
// receive of at most MaxAnswerBytes, each step within its time limit. It is
// the transport the settings sequence is given.
#pragma once

#include "config/JsonRpcExchange.h"

#include <cstdint>
#include <string>

struct ExchangeLimits {
    unsigned connectMs = ConnectLimitMs;
    unsigned answerMs = AnswerLimitMs;
};

// What one exchange brought: the answer, or why none came.
struct ExchangeAnswer {
    // As AnswerText reads it; empty on every failure.
    std::string text;
    // Empty when an answer came; else why not, to finish a sentence that
    // starts with the device's address: "refused the connection to port 2353".
    std::string failure;
};

class JsonExchange {
public:
    explicit JsonExchange(ExchangeLimits limits) : m_limits(limits) {}

    // ipAddress in network byte order.
    ExchangeAnswer operator()(uint32_t ipAddress, const std::string& request) const;

private:
    ExchangeLimits m_limits;
};
