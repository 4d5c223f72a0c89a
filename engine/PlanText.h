// A device's present settings written as a row of a plan (the CSV form that
// `apply` reads), so that applying it puts the device back as it is now.
#pragma once

#include "config/NetworkSettings.h"

#include <optional>
#include <string>

// "mac,mode,address,netmask,gateway" and a line end.
std::string PlanHeading();

// Why a device's settings as read cannot be a row of a plan: a static
// device's address, netmask or gateway that is not an IPv4 address in dotted
// form ("its gateway '=1+2' is not an IPv4 address in dotted form"); nothing
// when they can. Such text is never written into a plan as it is: apply
// would refuse the whole plan for it, and a spreadsheet might run it.
std::optional<std::string> PlanRowRefusal(const NetworkConfig& config);

// "00-1A-2B-3C-4D-5E,static,10.1.2.3,255.255.255.0,10.1.2.1" (a dhcp
// device: "00-1A-2B-3C-4D-5E,dhcp,,,": it keeps its own addresses) and a
// line end; nothing when PlanRowRefusal refuses the settings.
std::optional<std::string> PlanRowText(const std::string& mac, const NetworkConfig& config);
