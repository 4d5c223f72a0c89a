// What the main window needs to know about the screens: their resolution,
// whether a rectangle would open where the user can reach it, and the
// window's rectangle in its normal (neither minimized nor maximized) state.
#pragma once

#include <windows.h>

// The system's dots per inch (96 at 100 %), which a DPI-aware program's
// pixel sizes have to follow.
int SystemDpi();

// True when a window at `rect` (screen coordinates) would show enough of its
// caption on a monitor's work area to be grabbed and moved.
bool IsCaptionOnScreen(const RECT& rect);

// The window's rectangle as it is when neither minimized nor maximized:
// GetWindowRect in that state, otherwise the placement's normal position
// (a minimized window's own rectangle lies far off the screens on Windows).
RECT NormalWindowRect(HWND window);
