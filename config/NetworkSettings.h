// The steps of the network settings command that need no platform: the three
// request texts, reading the settings out of the "config.get" answer, the
// mapping between the device's mode and the dialog's radio position, the
// address conversions and the reboot decision.
#pragma once

#include "config/JsonDocument.h"
#include "discovery/Ipv4Address.h"

#include <cstdint>
#include <string>

// The four settings of a device, named after their JSON members. Each address
// is its text as read: at most 15 characters, empty when missing or too long.
struct NetworkConfig {
    int32_t inet_ipmode = 0;
    char inet_address[16] = {};
    char inet_netmask[16] = {};
    char inet_gateway[16] = {};
};

// The settings to write: the mode and three addresses (network order) in
// their dotted form.
NetworkConfig NetworkConfigOf(int32_t inet_ipmode, uint32_t address, uint32_t netmask, uint32_t gateway);

extern const char ReadSettingsRequest[];
extern const char RebootRequest[];

// The "config.set" request: mode 0 or 1 unquoted, the three texts quoted.
std::string FormatWriteRequest(int inet_ipmode, const char* address, const char* netmask, const char* gateway);

// The settings in a loaded "config.get" answer; absent values read as 0 / "".
NetworkConfig ReadNetworkConfig(const JsonDocument& answer);

// Any mode but 0 is shown as "Obtain an IP Address automatically" (radio 0);
// mode 0 as "Use the following IP address" (radio 1).
int AddressSourceFromMode(int32_t inet_ipmode);
// Radio 0 sends mode 1; anything else sends mode 0.
int ModeFromAddressSource(int nAddressSource);

// Between network order and the dialog's form: host order with the first
// octet in the most significant byte (what htonl gives on these machines).
uint32_t ToDialogValue(uint32_t networkValue);
uint32_t FromDialogValue(uint32_t dialogValue);

// The device refused the settings when "error" occurs in its answer to
// "config.set", as a member name or a value. An empty answer, or one that
// did not tokenize, holds no such token.
bool SettingsRefused(const JsonDocument& writeAnswer);
