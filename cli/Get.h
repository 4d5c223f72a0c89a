// `get`: the settings of one device, or of several read side by side, each
// reached as one `get` reaches it.
#pragma once

#include "cli/CommandLine.h"
#include "engine/WorkStop.h"

#include <optional>
#include <vector>

// Reads each DEVICE (with --all: each configurable device that answered
// the discovery, in answer order) with "config.get", up to --parallel
// devices at once (devices at one address one after another), and prints
// what was read once all are done, in the order the devices were given.
// Each device that cannot be read is told on standard error and left out;
// the status is that of the first of them, in that order. A plan leaves out
// each device whose settings cannot be a row of it in the same way (status
// NotSettings when no device failed to be read).
ExitStatus Get(const CommandLine& line, const WorkStop& stop);
