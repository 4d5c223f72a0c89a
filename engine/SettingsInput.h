// A settings change as a user writes it (the command line's set options, a
// plan row, serve's settings body), read into the value that is sent: the
// one place where the mode and the three addresses are checked, with one
// sentence per problem, whatever the front end.
#pragma once

#include "engine/SettingsValues.h"

#include <optional>
#include <string>
#include <vector>

// The texts as given; each unset when the user left it out (an empty plan
// cell counts as left out).
struct SettingsInput {
    std::optional<std::string> mode;  // dhcp or static, in any case
    std::optional<std::string> address;
    std::optional<std::string> netmask;
    std::optional<std::string> gateway;
    // A plan row gives all three addresses with static, so that the whole
    // plan is checked before any device is read. Elsewhere only the address
    // is needed: the netmask and gateway left out are the device's own.
    bool allAddresses = false;
};

// What a problem concerns: one value, or the values together.
enum class SettingsField { Mode, Address, Netmask, Gateway, Settings };

struct SettingsProblem {
    SettingsField field;
    std::string sentence;
};

struct SettingsChangeRead {
    SettingsChange change;
    // Empty when `change` may be sent (what needs the device's own settings
    // is checked once they are read); else the mode's problem, each
    // address's in address, netmask, gateway order, then the values'
    // together (checked only when each value given could be read).
    std::vector<SettingsProblem> problems;
};

SettingsChangeRead ReadSettingsChange(const SettingsInput& input);

// "mode", "address", "netmask", "gateway" or "settings".
const char* SettingsFieldName(SettingsField field);
