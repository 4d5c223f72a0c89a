/*
 * Checks the arithmetic of window layout with plain numbers, so no window or monitor is needed:
 * sizes scaled to a resolution, whether a window's caption can still be reached, and the shift
 * from workspace to screen coordinates. The first two tests walk a table of cases in one loop, so
 * a new case is one more row. The reachability rows share one grip and two monitor layouts, and
 * several come in pairs one pixel apart to fix the exact edge.
 */
#include "app/DpiScaling.h"
#include "app/WindowRectRules.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(DpiScalingTest, ColumnWidthsAndIconSizesAtTheUsualResolutions)
{
    struct Case {
        int dpi;
        int widths[5];
        int icon;
    };
    // 96 dpi leaves a size as it is, other values scale by dpi / 96 and a half rounds up: 110 at
    // 120 dpi is 137.5 and gives 138, 50 gives 62.5 and so 63.
    const Case cases[] = {
        {96, {100, 110, 80, 50, 200}, 16},
        {120, {125, 138, 100, 63, 250}, 20},
        {144, {150, 165, 120, 75, 300}, 24},
        {192, {200, 220, 160, 100, 400}, 32},
    };
    const int widths[] = {100, 110, 80, 50, 200};
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ScaleForDpi(widths[i], c.dpi), c.widths[i]) << c.dpi << " column " << i;
        EXPECT_EQ(ScaleForDpi(16, c.dpi), c.icon) << c.dpi;
    }
}

namespace {

// Caption 30 pixels high (frame and caption); 40 pixels of it across and 15
// down must lie on one work area.
constexpr CaptionGrip Grip{30, 40, 15};
const std::vector<ScreenRect> OneScreen = {{0, 0, 1280, 760}};  // a taskbar below 760
const std::vector<ScreenRect> TwoScreens = {{0, 0, 1280, 1024}, {1280, 200, 3200, 1280}};

}  // namespace

TEST(WindowRectRulesTest, TheCaptionHasToBeReachableOnSomeWorkArea)
{
    struct Case {
        const char* what;
        ScreenRect window;
        // A reference, so the rows share the layouts above. The "{}" of the row without a monitor
        // makes a temporary vector that lives as long as the array.
        const std::vector<ScreenRect>& areas;
        bool reachable;
    };
    // A window's top 30 rows are its caption. With the top at 745, 760 - 745 = 15 of them are on
    // the screen, which is just enough; at 746 only 14 are.
    const Case cases[] = {
        {"wholly on the screen", {100, 100, 817, 398}, OneScreen, true},
        {"the template's place", {0, 0, 717, 298}, OneScreen, true},
        {"minimized on Windows", {-32000, -32000, -31840, -31976}, OneScreen, false},
        {"below the screen but its caption", {100, 745, 817, 1043}, OneScreen, true},
        {"below the screen", {100, 746, 817, 1044}, OneScreen, false},
        {"caption just above the screen", {100, -15, 817, 283}, OneScreen, true},
        {"caption above the screen", {100, -16, 817, 282}, OneScreen, false},
        {"all but 40 pixels left of the screen", {-677, 100, 40, 398}, OneScreen, true},
        {"all but 39 pixels left of the screen", {-678, 100, 39, 398}, OneScreen, false},
        {"all but 40 pixels right of the screen", {1240, 100, 1957, 398}, OneScreen, true},
        {"on the second monitor", {2000, 500, 2717, 798}, TwoScreens, true},
        {"on a monitor unplugged since", {2000, 500, 2717, 798}, OneScreen, false},
        // The caption lies beside the second monitor's work area, which starts lower.
        {"above the second monitor's top", {1500, 100, 2217, 398}, TwoScreens, false},
        {"across both monitors", {1000, 300, 1717, 598}, TwoScreens, true},
        {"no monitor at all", {0, 0, 717, 298}, {}, false},
        {"the widest values, without overflow", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, OneScreen, false},
        {"the lowest values", {INT32_MIN, INT32_MIN, INT32_MIN + 717, INT32_MIN + 298}, OneScreen, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCaptionReachable(c.window, c.areas, Grip), c.reachable) << c.what;
}

TEST(WindowRectRulesTest, WorkspaceCoordinatesMoveByTheWorkAreasOffset)
{
    const ScreenRect rect{10, 20, 110, 220};
    // A taskbar at the top of a monitor that starts at x 1280.
    const ScreenRect moved = WorkspaceToScreen(rect, {1280, 40, 3200, 1080}, {1280, 0, 3200, 1080});
    // The monitor's own start at 1280 must not be added: only the work area's distance from the
    // monitor's corner counts, 0 across and 40 down.
    EXPECT_EQ(moved.left, 10);
    EXPECT_EQ(moved.top, 60);
    EXPECT_EQ(moved.right, 110);
    EXPECT_EQ(moved.bottom, 260);
    // A taskbar at the bottom shortens the work area but leaves its corner in place, so nothing
    // moves.
    const ScreenRect same = WorkspaceToScreen(rect, {0, 0, 1280, 760}, {0, 0, 1280, 800});
    EXPECT_EQ(same.left, 10);
    EXPECT_EQ(same.bottom, 220);
}
