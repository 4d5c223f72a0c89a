#include "config/SettingsSequence.h"

SettingsRead ReadSettings(const JsonTransport&, uint32_t) { return {}; }

SettingsWrite WriteSettings(const JsonTransport&, uint32_t, const NetworkConfig&, bool) { return {}; }

SettingsOutcome RunSettingsSequence(const JsonTransport&, uint32_t, const SettingsEdit&, bool) { return {}; }

std::string SendReboot(const JsonTransport&, uint32_t) { return {}; }

const char* ModeName(int32_t inet_ipmode) { return AddressSourceFromMode(inet_ipmode) == 0 ? "dhcp" : "static"; }
