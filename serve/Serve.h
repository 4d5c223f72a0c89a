// The serve command: a web page and a JSON API over the command line's
// engine, until Ctrl+C or SIGTERM.
#pragma once

#include "cli/CommandLine.h"

ExitStatus Serve(const CommandLine& line);
