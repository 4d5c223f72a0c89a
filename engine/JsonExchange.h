// The command-line program's JSON-RPC exchange with a device: a TCP
// connection of its own to JsonRpcPort, the request's exact bytes, one
// receive of at most MaxAnswerBytes, each step within its time limit. It is
// the transport the settings sequence is given.
//
// An exchange with a found device takes one path: it leaves from the local
// address (and interface) that reaches the device, and right before the
// request goes out on the connection made, the path's check says whether the
// device is still the one found there (and before connecting, whether it
// still can be). Once the work's stop is asked, no exchange starts, and one
// whose request has not gone out yet is abandoned at once; a request already
// sent keeps its time limits.
#pragma once

#include "engine/Failure.h"
#include "engine/WorkStop.h"
#include "config/JsonRpcExchange.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ExchangeLimits {
    unsigned connectMs = ConnectLimitMs;
    unsigned answerMs = AnswerLimitMs;
};

// Asked before each connection is made (`connected` false: an address the
// host has not resolved yet passes, the connection resolves it) and on the
// connection made, right before its request goes out: nothing when it may
// go; else why not, and nothing is sent.
using RequestCheck = std::function<std::optional<Failure>(bool connected)>;

// Where one device's exchanges leave from. Default: as the system routes
// them, unchecked (an address the user gave without a discovery).
struct ExchangePath {
    uint32_t localAddress = 0;  // the source address, network byte order; 0: the system's choice
    std::string interfaceName;  // the interface they leave by (Linux); empty: the routing's choice
    RequestCheck check;
    // Asked on the connection made, right before a request that changes the
    // device (every request but config.get): nothing when it may go.
    std::function<std::optional<Failure>()> changeCheck;
};

// What one exchange brought: the answer, or why none came.
struct ExchangeAnswer {
    // As AnswerText reads it; empty on every failure.
    std::string text;
    // Empty when an answer came; else why not, to finish a sentence that
    // starts with the device's address: "refused the connection to port 2353".
    std::string failure;
    // Set when the request was not sent because the path's check failed or
    // the work was interrupted first (status 8 or Interrupted).
    std::optional<Failure> stopped;
};

class JsonExchange {
public:
    JsonExchange(ExchangeLimits limits, const WorkStop& stop, ExchangePath path = {})
        : m_limits(limits), m_stop(stop), m_path(std::move(path))
    {
    }

    // ipAddress in network byte order. `sending`, when given, is called once
    // the check has passed, right before the request goes out.
    ExchangeAnswer operator()(uint32_t ipAddress, const std::string& request,
                              const std::function<void()>& sending = {}) const;

private:
    ExchangeLimits m_limits;
    const WorkStop& m_stop;
    ExchangePath m_path;
};
