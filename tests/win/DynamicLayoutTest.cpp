/*
 * Checks that a dialog's controls move and grow by their layout percentages when the dialog is
 * resized, and stay put where the dialog has no usable layout. Rectangles are measured inside the
 * lambda given to RunWhileShown, so the dialog is already open by then. The expected rectangles
 * come from the starting placement and the measured change in client size; the resize is then
 * undone to catch drift.
 */
#include "framework/Dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrameworkTestSupport.h"

namespace {

// The order matters: index i here pairs with row i of LayoutCase::percentages.
const int LayoutControls[] = {IDC_LAYOUT_FIXED, IDC_LAYOUT_RIGHT, IDC_LAYOUT_BOTTOM, IDC_LAYOUT_MIXED};

// The control's rectangle in the dialog's client coordinates, as left, top, right, bottom.
std::vector<long> Placement(const CWnd& dialog, int id)
{
    const HWND control = ::GetDlgItem(dialog.m_hWnd, id);
    EXPECT_NE(control, nullptr) << id;
    RECT rect = {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

SIZE ClientSize(const CWnd& dialog)
{
    RECT rect = {};
    dialog.GetClientRect(&rect);
    return {rect.right, rect.bottom};
}

// dx and dy are added to the outer window size; the frame keeps its thickness, so the client area
// should change by the same amounts, which the test checks.
void Resize(CWnd& dialog, int dx, int dy)
{
    RECT window = {};
    dialog.GetWindowRect(&window);
    dialog.SetWindowPos(nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct LayoutCase {
    const char* name;
    UINT dialogId;
    int percentages[4][4];  // per control: move x, move y, size x, size y
};

}  // namespace

TEST(DynamicLayoutTest, ControlsFollowTheirPercentagesOfTheSizeChange)
{
    const LayoutCase cases[] = {
        {"layout", IDD_LAYOUT, {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 100, 0}, {50, 25, 50, 100}}},
        {"empty layout: nothing moves", IDD_LAYOUT_EMPTY, {}},
        {"no layout resource: nothing moves", IDD_LAYOUT_NONE, {}},
        {"layout of another version: ignored", IDD_LAYOUT_OTHER_VERSION, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialog dialog(c.dialogId);
        const INT_PTR result = RunWhileShown(dialog, [&] {
            std::vector<std::vector<long>> initial;
            for (int id : LayoutControls)
                initial.push_back(Placement(dialog, id));
            const SIZE before = ClientSize(dialog);

            Resize(dialog, 81, 43);
            const SIZE after = ClientSize(dialog);
            const int dx = after.cx - before.cx;
            const int dy = after.cy - before.cy;
            EXPECT_EQ(dx, 81);
            EXPECT_EQ(dy, 43);
            for (size_t i = 0; i < initial.size(); ++i) {
                SCOPED_TRACE(i);
                const int* p = c.percentages[i];
                // Integer division drops the fraction: the mixed control's row {50, 25, 50, 100}
                // with 81 and 43 gives moves of 40 and 10 and growth of 40 and 43.
                const long left = initial[i][0] + dx * p[0] / 100;
                const long top = initial[i][1] + dy * p[1] / 100;
                const long width = initial[i][2] - initial[i][0] + dx * p[2] / 100;
                const long height = initial[i][3] - initial[i][1] + dy * p[3] / 100;
                EXPECT_EQ(Placement(dialog, LayoutControls[i]),
                          (std::vector<long>{left, top, left + width, top + height}));
            }

            // Back to the size it had: everything is where it started.
            Resize(dialog, -dx, -dy);
            for (size_t i = 0; i < initial.size(); ++i)
                EXPECT_EQ(Placement(dialog, LayoutControls[i]), initial[i]) << i;
        });
        // A dialog ended by the watchdog would return DialogTimedOut instead.
        EXPECT_EQ(result, IDOK);
    }
}

TEST(DynamicLayoutTest, MinimizingMovesNothing)
{
    ScriptedDialog dialog(IDD_LAYOUT);
    RunWhileShown(dialog, [&] {
        const std::vector<long> before = Placement(dialog, IDC_LAYOUT_MIXED);
        // Only the message is sent, so the window keeps its real size; a handler that took the 0
        // by 0 client size at face value would shift the control.
        dialog.SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        EXPECT_EQ(Placement(dialog, IDC_LAYOUT_MIXED), before);
    });
}
