// Windows: the build changes nothing on the host (cli/win/DeviceBindingWindows),
// so no run leaves anything behind.
#include "engine/Leftovers.h"

Leftovers TakeBackLeftovers() { return {}; }
