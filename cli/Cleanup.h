// What runs of sondar-cli that were killed left changed on the host
// (cli/Leftovers): taken back before every command's work, and by
// `sondar-cli cleanup` alone.
#pragma once

#include "engine/ExitStatus.h"

// Before a command's work: takes back what is left, and tells of it on
// standard error in one line (one more for what could not be taken back).
void TakeBackLeftoversFirst();

// sondar-cli cleanup: takes back what is left, and lists it on standard
// output; status 8 when something could not be taken back.
ExitStatus Cleanup();
