#include "app/win/ScreenLayout.h"

#include "app/DpiScaling.h"
#include "app/WindowRectRules.h"

#include <vector>

namespace {

ScreenRect ToScreenRect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

RECT ToRect(const ScreenRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<ScreenRect>*>(areas)->push_back(ToScreenRect(info.rcWork));
    return TRUE;
}

}  // namespace

int SystemDpi()
{
    const HDC screen = ::GetDC(nullptr);
    if (!screen)
        return DefaultDpi;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : DefaultDpi;
}

bool IsCaptionOnScreen(const RECT& rect)
{
    std::vector<ScreenRect> workAreas;
    ::EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&workAreas));
    // From the window's top down to its caption's lower edge; two caption
    // buttons' width of it across and half of it down are enough to grab.
    const int caption = ::GetSystemMetrics(SM_CYCAPTION);
    const CaptionGrip grip{::GetSystemMetrics(SM_CYSIZEFRAME) + caption, 2 * caption, caption / 2};
    return IsCaptionReachable(ToScreenRect(rect), workAreas, grip);
}

RECT NormalWindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if ((!::IsIconic(window) && !::IsZoomed(window)) || !::GetWindowPlacement(window, &placement))
        return rect;
    // The normal position is relative to the work area of its monitor.
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &info))
        return placement.rcNormalPosition;
    return ToRect(
        WorkspaceToScreen(ToScreenRect(placement.rcNormalPosition), ToScreenRect(info.rcWork), ToScreenRect(info.rcMonitor)));
}
