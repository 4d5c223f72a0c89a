// The commands of sondar-cli over the network: find, get, set, reboot and
// apply (cli/Apply); and cleanup (cli/Cleanup), which sends nothing. Each
// returns the exit status; failures are reported on standard error in one
// sentence.
#pragma once

#include "cli/CommandLine.h"
#include "engine/WorkStop.h"

// `stop`: asked when the user interrupts.
ExitStatus RunCommand(const CommandLine& line, const WorkStop& stop);
