// What sondar-cli prints for --help and --version.
#pragma once

#include "cli/CommandLine.h"

#include <string>

// The usage text for a command (Command::None: the program's overview), with
// a final newline.
std::string UsageText(Command command);

// "sondar-cli 2.1.2.0": the GUI's file version, with a final newline.
std::string VersionLine();
