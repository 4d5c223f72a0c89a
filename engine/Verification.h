// What the verification after an apply saw of one device, and the outcome
// that proves. Verified means: after its reboot answer the device was seen
// away (it missed a repeated discovery), then answered again as planned
// (from the planned address; a dhcp row from anywhere), and the settings
// read back from it then are the planned ones.
#pragma once

#include "engine/ApplyReport.h"
#include "engine/Failure.h"
#include "engine/SettingsValues.h"
#include "config/NetworkSettings.h"

#include <cstdint>
#include <optional>
#include <string>

struct RestartEvents {
    bool seenAway = false;                  // it missed a repeated discovery after its reboot answer
    std::optional<uint32_t> back;           // after that, where it answered as planned
    std::optional<uint32_t> elsewhere;      // after that, where it answered not as planned, last
    std::optional<uint32_t> lastSeen;       // where it answered last, at any time
    std::optional<NetworkConfig> readBack;  // its settings, read once it was back
    std::optional<Failure> readFailure;     // or why they could not be read
};

struct VerifiedRow {
    Outcome outcome;
    std::optional<uint32_t> ipAfter;
    std::string detail;
};

// The row's outcome once the verification has ended (after `verifyWaitMs`
// at most): verified, reverted (back, but its settings differ from the
// plan), lost (not back as planned in time), applied (it answered
// throughout: its restart was not seen), or the read-back's failure.
VerifiedRow VerificationOutcome(const SettingsChange& planned, const RestartEvents& events, unsigned verifyWaitMs);
