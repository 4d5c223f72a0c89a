// The network settings command of both front ends, with the exchange passed
// in: read the settings with "config.get", let the caller edit them, write
// them with "config.set", then "reboot" unless the device refused. Every
// request is sent with its exact bytes, in that order. Each step's answer is
// classified so that a front end can tell the outcomes apart; the sequence
// itself stops only where the caller's edit step says so.
#pragma once

#include "config/NetworkSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// One JSON-RPC exchange: the request's exact bytes to the device at
// `ipAddress` (network order), its answer back; an empty answer for a
// refused or timed-out connection or a device that sent nothing.
using JsonTransport = std::function<std::string(uint32_t ipAddress, const std::string& request)>;

enum class AnswerKind {
    Empty,       // nothing came back
    Unreadable,  // not a JSON object; for "config.get": or without the four settings
    Readable,
};

// The "config.get" step.
struct SettingsRead {
    AnswerKind answer = AnswerKind::Empty;
    // What the answer holds; absent values read as 0 / "" (what the GUI
    // shows when the read failed).
    NetworkConfig config;
};

// The "config.set" step and the reboot decision after it.
struct SettingsWrite {
    AnswerKind answer = AnswerKind::Empty;  // Readable: any JSON object
    bool refused = false;                   // "error" in the answer
    bool rebootSent = false;
    std::string rebootAnswer;               // what the device answered to "reboot"
};

struct SettingsOutcome {
    SettingsRead read;
    // Empty when the edit step stopped the sequence: nothing was written.
    std::optional<SettingsWrite> write;
};

// Given what was read, the settings to write (mode 0 or 1, three dotted
// texts), or nothing to stop before anything is written.
using SettingsEdit = std::function<std::optional<NetworkConfig>(const SettingsRead& read)>;

// Sends "config.get" and reads its answer.
SettingsRead ReadSettings(const JsonTransport& send, uint32_t ipAddress);

// Sends "config.set" with `config`, then "reboot" when `reboot` is true and
// the device did not refuse (an empty or unreadable answer is no refusal).
SettingsWrite WriteSettings(const JsonTransport& send, uint32_t ipAddress, const NetworkConfig& config, bool reboot);

// The whole command: ReadSettings, `edit`, and WriteSettings (with the
// reboot) with what it returned, unless it returned nothing.
SettingsOutcome RunSettingsSequence(const JsonTransport& send, uint32_t ipAddress, const SettingsEdit& edit);

// Sends "reboot" alone and returns what the device answered.
std::string SendReboot(const JsonTransport& send, uint32_t ipAddress);

// What an answer to "reboot" says: a JSON-RPC object with a "result"
// (Accepted) or an "error" (Refused); anything else that came back is
// Unreadable, and nothing at all None.
enum class RebootAnswer { None, Accepted, Refused, Unreadable };
RebootAnswer ClassifyRebootAnswer(const std::string& answer);

// "dhcp" for every mode the GUI shows as "Obtain an IP Address
// automatically", "static" for mode 0.
const char* ModeName(int32_t inet_ipmode);
