// The device work a command line asks for, in the engine's terms.
#pragma once

#include "cli/CommandLine.h"
#include "engine/DeviceWork.h"
#include "engine/TargetDevice.h"

// Its search, exchange limits, parallel devices and `stop`; notices go to
// standard error.
DeviceWork WorkOf(const CommandLine& line, const WorkStop& stop);

// The command's one DEVICE, and whether the discovery is skipped.
DeviceChoice ChoiceOf(const CommandLine& line);
