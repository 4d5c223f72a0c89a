// The whole text of a file the user names (a plan, a targets file), or of
// standard input for "-".
#pragma once

#include <optional>
#include <string>

// Nothing when it cannot be read; errno then says why.
std::optional<std::string> ReadInputFile(const std::string& name);
