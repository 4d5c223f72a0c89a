// apply's work on a plan already read and found good: the devices found,
// the new addresses checked, the rows written in waves (each device along
// the one path that reaches it by its MAC address) and verified.
#pragma once

#include "engine/ApplyPlan.h"
#include "engine/ApplyReport.h"
#include "engine/DeviceSearch.h"
#include "engine/DeviceWork.h"
#include "engine/LiveReport.h"
#include "engine/UndoFile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ApplyOptions {
    unsigned verifyWaitMs = 30000;  // how long the verification waits for the devices to come back
    bool reboot = true;             // each written device is rebooted, and verified
    bool dryRun = false;            // the devices are found and read; nothing is written
    ReportRowChanged onRow;         // told of every report row as it changes
    // Told how many devices of the wave under way are done, from any thread,
    // one call at a time: (0, total) when a wave starts, then after each.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// Over a started search: the devices found within the listening time, the
// new addresses checked, the rows written in waves (with `undo`'s rows
// first, when given) and verified. `report` gets every row at the end. When
// the plan cannot be applied as the devices stand (moves in a ring),
// `problems` says why, nothing is sent and the status is BadInput.
ExitStatus RunPlan(const DeviceWork& work, const ApplyOptions& options, const Plan& plan, DeviceSearch& search,
                   UndoRecord* undo, std::vector<ReportRow>& report, std::vector<std::string>& problems);
