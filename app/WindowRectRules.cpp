/*
 * Pure rectangle arithmetic behind saving and restoring the window position.
 */
#include "app/WindowRectRules.h"

#include <algorithm>

bool IsCaptionReachable(const ScreenRect& window, const std::vector<ScreenRect>& workAreas, const CaptionGrip& grip)
{
    // Summed in 64 bits: a stored top near the 32-bit limit would overflow.
    const std::int64_t captionBottom = std::int64_t{window.top} + grip.captionHeight;
    for (const ScreenRect& area : workAreas) {
        // Negative when the two lie apart, which then fails the grip test.
        const std::int64_t width =
            std::int64_t{std::min(window.right, area.right)} - std::max(window.left, area.left);
        const std::int64_t height = std::min<std::int64_t>(captionBottom, area.bottom) - std::max(window.top, area.top);
        if (width >= grip.width && height >= grip.height)
            return true;
    }
    return false;
}

ScreenRect WorkspaceToScreen(const ScreenRect& rect, const ScreenRect& workArea, const ScreenRect& monitor)
{
    // With a work area starting 40 pixels below its monitor's top, dy is 40 and a top of 10
    // becomes 50.
    const std::int32_t dx = workArea.left - monitor.left;
    const std::int32_t dy = workArea.top - monitor.top;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
