// Hands what the C library holds of a file to the system, and the system's
// copy to the disk: what was written survives a crash of the program or of
// the machine.
#pragma once

#include <cstdio>

bool FlushToDisk(std::FILE* file);
