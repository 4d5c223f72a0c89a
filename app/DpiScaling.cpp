/*
 * Integer scaling of pixel lengths.
 */
#include "app/DpiScaling.h"

// Adding half the divisor rounds: (15 * 120 + 48) / 96 gives 19, not 18.
int ScaleForDpi(int pixels, int dpi) { return (pixels * dpi + DefaultDpi / 2) / DefaultDpi; }
