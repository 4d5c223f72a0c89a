// The serve command: a web page and a JSON API over the device engine,
// until its stop is asked (Ctrl+C or SIGTERM).
#pragma once

#include "engine/DeviceWork.h"
#include "engine/ExitStatus.h"

#include <cstdint>
#include <string>

struct ServeOptions {
    // The devices' search, exchanges and parallel devices; its stop ends serve.
    DeviceWork work;
    unsigned everyMs = 10000;       // how often the live list repeats the discovery
    unsigned codePage = 0;          // of the devices' descriptions
    unsigned verifyWaitMs = 30000;  // of each apply
    uint32_t listenAddress = 0;     // network order
    uint16_t listenPort = 8023;
    std::string tokenFile;  // the access token's file; empty: a new token
};

ExitStatus Serve(ServeOptions options);
