/*
 * Each function here ignores its arguments and returns a fixed zero, false or empty value.
 */
#include "config/SettingsValues.h"

uint32_t NetmaskOfPrefix(unsigned) { return 0; }

bool IsContiguousNetmask(uint32_t) { return false; }

std::string CheckStaticSettings(uint32_t, uint32_t, uint32_t) { return {}; }

FilledSettings FillSettings(const SettingsChange&, const NetworkConfig&) { return {}; }
