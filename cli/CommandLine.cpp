#include "cli/CommandLine.h"


ParsedCommandLine ParseCommandLine(const std::vector<std::string>&) { return {}; }

std::optional<DeviceTarget> ParseDeviceTarget(const std::string&) { return std::nullopt; }

std::optional<unsigned> ParseSeconds(const std::string&) { return std::nullopt; }

std::string UsageText(Command) { return {}; }

std::string VersionLine() { return {}; }
