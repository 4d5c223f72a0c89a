// The framework registers no common control classes: the program does so at
// start. A test program registers, once, the classes its dialogs hold.
#pragma once

#include <windows.h>

#include <commctrl.h>

inline bool RegisterControlClasses(DWORD classes)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, classes};
    return ::InitCommonControlsEx(&controls) != FALSE;
}
