// The body of a settings change sent to serve ({"mode":"static",
// "address":"10.1.2.3","netmask":"255.255.255.0","gateway":"10.1.2.1"} or
// {"mode":"dhcp"}, and "reboot":false to write without a reboot), read as
// `set` reads its command line and apply a plan row (ReadSettingsChange):
// what can be known without the device. The values are JSON strings, and
// reboot a JSON boolean.
#pragma once

#include "engine/JsonWriter.h"
#include "engine/SettingsValues.h"

#include <string>
#include <utility>
#include <vector>

struct SettingsBody {
    SettingsChange change;
    bool reboot = true;
    // Each problem by the member it concerns ("mode", "address", "netmask",
    // "gateway", "reboot"; "settings" for the values together or the body
    // as a whole), one sentence each; empty when the change may be sent.
    std::vector<std::pair<std::string, std::string>> problems;
};

SettingsBody ReadSettingsBody(const std::string& text);

// {"problems":{"address":"...",...}}; as text.
JsonObject ProblemsJsonObject(const std::vector<std::pair<std::string, std::string>>& problems);
std::string ProblemsJson(const std::vector<std::pair<std::string, std::string>>& problems);
