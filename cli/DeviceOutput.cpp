#include "cli/DeviceOutput.h"

std::string FormatDevices(const DeviceTable&, OutputFormat, unsigned) { return {}; }

std::string WatchHeading(OutputFormat) { return {}; }

std::string WatchLine(const DeviceInfo&, OutputFormat, unsigned) { return {}; }

std::string DeviceJson(const DeviceInfo&, unsigned) { return {}; }

std::string FormatSettings(uint32_t, const std::string&, const NetworkConfig&, OutputFormat) { return {}; }

std::string JsonString(const std::string& utf8) { return utf8; }

std::string CsvField(const std::string& text) { return text; }
