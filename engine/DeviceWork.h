// What every piece of device work is given by the front end that asks for
// it: how to search, how long an exchange may take, how many devices at
// once, its stop, and where to tell what the user should know meanwhile.
#pragma once

#include "engine/JsonExchange.h"
#include "engine/SweepSchedule.h"
#include "engine/WorkStop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SharedDiscovery;

struct SearchOptions {
    unsigned waitMs = 3000;               // how long a discovery listens
    std::vector<uint32_t> localAddresses;  // network order; empty: every local address
    // The unicast sweep: the addresses sent the request one by one (network
    // order, in the order asked; empty: none), at most `rate` a second. The
    // listening time counts from the last request.
    std::vector<uint32_t> sweep;
    unsigned rate = DefaultSweepRate;
    bool broadcast = true;  // false: the sweep alone
    // While one runs (serve), searches read its sockets instead of opening their own.
    SharedDiscovery* shared = nullptr;
};

// How far a sweep is: addresses sent their first request of `total`, and
// devices listed; `ended` once its last request has gone (or it stopped).
using SweepProgress = std::function<void(std::size_t asked, std::size_t total, std::size_t found, bool ended)>;

// One sentence the user should read while the work goes on (a discovery
// socket that could not be opened, say).
using Notice = std::function<void(const std::string& sentence)>;

struct DeviceWork {
    const WorkStop* stop = nullptr;  // never null while work runs
    SearchOptions search;
    ExchangeLimits limits;
    unsigned parallel = 8;  // devices handled at once
    Notice notice;
    SweepProgress sweepProgress;  // none: not told
};
