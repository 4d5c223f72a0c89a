// devsim's command line. Pure parsing; reading the devices file is left to
// the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

struct Options {
    std::string recordFile;
    std::string readyFile;  // empty: "ready" goes to standard output
    uint16_t udpPort = 23;
    uint16_t jsonPort = 2353;
    uint16_t httpPort = 80;  // 0: no web server
    bool noTcp = false;
    int spreadMs = 0;
    std::vector<std::string> deviceProfiles;  // from --device, in order
    std::string devicesFile;
    bool help = false;
};

// args excludes the program name. On failure returns false with a one-line
// reason in error.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);

const char* UsageText();

}  // namespace devsim
