// The device work a command line asks for, in the engine's terms.
#pragma once

#include "cli/CommandLine.h"
#include "engine/DeviceWork.h"
#include "engine/Failure.h"
#include "engine/TargetDevice.h"

#include <optional>

// Its search, exchange limits, parallel devices and `stop`; notices go to
// standard error.
DeviceWork WorkOf(const CommandLine& line, const WorkStop& stop);

// The command's one DEVICE, and whether the discovery is skipped.
DeviceChoice ChoiceOf(const CommandLine& line);

// Adds the ranges of --targets-file to the targets and puts the addresses
// they ask in their order into `line.sweep`. Fails with status 2, before
// anything is sent, when the file cannot be read or has a line that is no
// range, or when the targets ask more addresses than one run may.
std::optional<Failure> LoadTargets(CommandLine& line);
