// The apply command: many devices given their IP settings from a plan by
// MAC address, handled several at once, verified after their reboot, and
// reported device by device.
#pragma once

#include "cli/CommandLine.h"
#include "engine/WorkStop.h"

// Reads the plan named on the command line, applies it and prints the report.
ExitStatus Apply(const CommandLine& line, const WorkStop& stop);
