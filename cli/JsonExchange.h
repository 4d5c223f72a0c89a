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

class JsonExchange {
public:
    explicit JsonExchange(ExchangeLimits limits) : m_limits(limits) {}

    // ipAddress in network byte order. The answer ends at its first zero
    // byte; every failure gives an empty answer, or the part that arrived.
    std::string operator()(uint32_t ipAddress, const std::string& request);

    // Why the last exchange brought no answer, to finish a sentence that
    // starts with the device's address: "refused the connection to port 2353".
    const std::string& LastFailure() const { return m_failure; }

private:
    ExchangeLimits m_limits;
    std::string m_failure;
};
