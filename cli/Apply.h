// The apply command: many devices given their IP settings from a plan by
// MAC address, handled several at once, verified after their reboot, and
// reported device by device.
#pragma once

#include "cli/ApplyPlan.h"
#include "cli/ApplyReport.h"
#include "cli/CommandLine.h"
#include "cli/DeviceSearch.h"
#include "cli/LiveReport.h"
#include "cli/UndoFile.h"

#include <string>
#include <vector>

// Reads the plan named on the command line, applies it and prints the report.
ExitStatus Apply(const CommandLine& line);

// The work of apply on a plan already read and found good, over a started
// search: the devices found within --wait, the new addresses checked, the
// rows written in waves (with `undo`'s rows first, when given) and verified.
// `onRow` is told of every report row as it changes; `report` gets every
// row at the end. When the plan cannot be applied as the devices stand
// (moves in a ring), `problems` says why, nothing is sent and the status is
// BadInput.
ExitStatus RunPlan(const CommandLine& line, const Plan& plan, DeviceSearch& search, UndoRecord* undo,
                   const ReportRowChanged& onRow, std::vector<ReportRow>& report, std::vector<std::string>& problems);
