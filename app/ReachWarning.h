// The question the window asks before it reads the settings of a device it
// may not reach as listed: one whose address another listed row has, or one
// outside the subnet of the local address that heard it. Plain English
// sentences, built here so that the window only shows them.
#pragma once

#include "discovery/DeviceReach.h"
#include "discovery/DiscoveryProtocol.h"

#include <string>

// Empty for a direct device. Otherwise what is wrong, naming the other MAC
// addresses that `reach` heard at the device's address (the window gives it
// its rows only, so these are other rows) or the subnet and what to do, then
// "Go on?".
std::wstring ReachWarningText(const DeviceInfo& device, const DeviceReach& reach);
