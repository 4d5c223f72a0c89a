/*
 * Registers the classes in the initialiser of a static, so it happens once, and a failure is not
 * tried again.
 */
#include "framework/CommonControls.h"

#include <windows.h>

#include <commctrl.h>

void EnsureCommonControls()
{
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_BAR_CLASSES;
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)registered;
}
