// The four commands of sondar-cli over the network: find, get, set and
// reboot. Each returns the exit status; failures are reported on standard
// error in one sentence.
#pragma once

#include "cli/CommandLine.h"

ExitStatus RunCommand(const CommandLine& line);
