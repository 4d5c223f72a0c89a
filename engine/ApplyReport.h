// What `apply` reports: one line per plan row, in plan order, and one per
// device that answered but is not in the plan; as a table or one JSON
// array. And the exit status that the outcomes add up to.
#pragma once

#include "engine/ExitStatus.h"
#include "engine/JsonWriter.h"
#include "engine/OutputFormat.h"
#include "config/NetworkSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Outcome {
    NotFound,         // no device with the row's MAC address answered
    NotConfigurable,  // too old: nothing was sent to it
    Unreachable,      // no answer (as status 4 of set)
    Unreadable,       // an answer that is not readable settings (status 5)
    Refused,          // "error" in the config.set answer: no reboot was sent; or a dhcp row
                      // whose device's own addresses are unreadable: nothing was written
    Applied,          // written and rebooted (its restart not seen), or written only when no reboot was asked
    Verified,         // seen away after its reboot, back as planned, its settings read back as planned
    Reverted,         // back after its reboot, but its settings read back differ from the plan
    Lost,             // not back as planned within the verification's wait
    Unchanged,        // already had the planned settings: read, not written, not rebooted
    NotStarted,       // interrupted before its settings were written: nothing written
    WrittenNotRebooted,  // its settings were sent, but no reboot: they take effect at its next restart
    NotInPlan,        // answered, but is not in the plan: left alone
    WouldApply,       // a dry run: found and configurable, nothing sent
    AddressInUse,     // its new address is held by another device or host: nothing was sent to it
};

// The outcome as the report writes it: "not-found", "would-apply", ...
const char* OutcomeName(Outcome outcome);

struct ReportRow {
    std::string mac;                    // 00-1A-2B-3C-4D-5E
    std::optional<uint32_t> ipBefore;   // where the device answered the discovery
    std::optional<uint32_t> ipAfter;    // where it is, or is planned to be, afterwards, when known
    Outcome outcome = Outcome::NotFound;
    std::string detail;                 // one sentence, UTF-8
    std::optional<NetworkConfig> before;  // the settings read before anything was written
    std::optional<NetworkConfig> after;   // the settings read back after its restart
};

// The table (a heading, then one line per row; an absent address as "-") or
// one JSON array of objects {mac, ip_before, ip_after, outcome, detail,
// before, after} (an absent address or settings as null; settings as
// {mode, address, netmask, gateway}).
std::string FormatReport(const std::vector<ReportRow>& rows, OutputFormat format);
// One row's JSON object, as in the array; as text.
JsonObject ReportRowJsonObject(const ReportRow& row);
std::string ReportRowJson(const ReportRow& row);

// Done when every row of the plan ended as asked: verified or unchanged, or
// applied when no reboot was asked for (`rebooting` false), or would-apply
// in a dry run; else PlanNotDone. Rows not in the plan do not count.
ExitStatus ApplyStatus(const std::vector<ReportRow>& rows, bool rebooting);
