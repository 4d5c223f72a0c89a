// One simulated device as described on the command line: a single text of
// space-separated key=value pairs. Parsing is pure; no sockets here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ReplyEncoder.h"

namespace devsim {

enum class TcpFault { None, Silent, Slow, Flood, Reset };
enum class IpModeForm { Numbers, Quoted };

// The four settings a device reports for "config.get" and takes from
// "config.set". Addresses are kept as the text they were given in.
struct NetworkSettings {
    int ipMode = 0;  // 0 fixed address, 1 obtained automatically
    std::string address;
    std::string netmask;
    std::string gateway;
};

// How the device answers on its JSON-RPC port.
struct RpcBehaviour {
    IpModeForm ipModeForm = IpModeForm::Numbers;
    bool extraMembers = false;
    std::vector<std::string> missingMembers;  // left out of the config.get answer
    bool rawAnswerGiven = false;
    std::string rawAnswer;                    // sent verbatim for config.get
    bool refuseSet = false;
    TcpFault fault = TcpFault::None;
    int answerDelayMs = 0;                    // from the complete request to its answer
    bool refuseReboot = false;                // answer "reboot" with an error and do not restart
    bool rawRebootGiven = false;
    std::string rawReboot;                    // sent verbatim for reboot
    int rebootMs = 200;                       // from the reboot answer to the restart
    bool noReturn = false;                    // the restart takes the device down for good
};

// What the device becomes at its restart.
struct RestartBehaviour {
    int downMs = 1000;                        // how long the restart keeps the device away
    bool keepSettings = false;                // the restart discards the pending settings
    std::string netmask;                      // when not empty: in force instead of the one sent
    std::string gateway;                      // likewise
};

// How the device answers discovery requests.
struct DiscoveryBehaviour {
    bool silent = false;
    bool broadcast = false;  // answer to 255.255.255.255:23 instead of the sender
    int delayMs = 0;
    int repeat = 1;
};

struct DeviceProfile {
    uint32_t ip = 0;  // host order, first octet most significant
    ReplyFields fields;
    FrameShape shape;
    DiscoveryBehaviour discovery;
    NetworkSettings settings;
    RpcBehaviour rpc;
    RestartBehaviour restart;
};

// Parses "ip=10.77.1.2 serial=42 desc=Pump%201 ...". Keys not given take
// the defaults documented in README.md beside this file. On failure returns
// false and sets error to a one-line reason naming the key.
bool ParseDeviceProfile(std::string_view text, DeviceProfile& profile, std::string& error);

// The non-empty lines of a devices file that are not comments ('#' first).
std::vector<std::string> ProfileLinesOf(std::string_view fileText);

}  // namespace devsim
