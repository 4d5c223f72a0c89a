// Where the main window may open: the rule that keeps a stored rectangle from
// putting the window where nobody can see or reach it (a monitor unplugged
// since, or coordinates from another screen layout).
#pragma once

#include <cstdint>
#include <vector>

// Screen coordinates in pixels; right and bottom lie just outside.
struct ScreenRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// How much of the caption has to lie on one work area for a user to grab it
// and drag the window: `width` pixels across, `height` pixels down.
struct CaptionGrip {
    int captionHeight;  // the window's top edge down to the caption's lower edge
    int width;
    int height;
};

// True when the window's caption strip overlaps one of the work areas by at
// least the grip.
bool IsCaptionReachable(const ScreenRect& window, const std::vector<ScreenRect>& workAreas, const CaptionGrip& grip);

// A rectangle given relative to a monitor's work area (as a window's
// placement gives its normal position) in screen coordinates.
ScreenRect WorkspaceToScreen(const ScreenRect& rect, const ScreenRect& workArea, const ScreenRect& monitor);
