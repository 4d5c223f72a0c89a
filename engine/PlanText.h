// A device's present settings written as a row of a plan (the CSV form that
// `apply` reads), so that applying it puts the device back as it is now.
#pragma once

#include "config/NetworkSettings.h"

#include <string>

// "mac,mode,address,netmask,gateway" and a line end.
std::string PlanHeading();

// "00-1A-2B-3C-4D-5E,static,10.1.2.3,255.255.255.0,10.1.2.1" (a dhcp
// device: "00-1A-2B-3C-4D-5E,dhcp,,,": it keeps its own addresses) and a
// line end. The values are the device's texts as read, quoted for CSV when
// they need it.
std::string PlanRowText(const std::string& mac, const NetworkConfig& config);
