/*
 * Works the name out once, on the first call, and keeps it in a static, so the returned pointer
 * stays valid between calls.
 */
#include "framework/AppName.h"

#include <windows.h>

#include <string>

const wchar_t* AfxGetAppName()
{
    static const std::wstring name = [] {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring stem = path;
        const auto slash = stem.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            stem.erase(0, slash + 1);
        // The folder is gone by now, so a dot in its name does no harm. Only the last dot counts:
        // My.App.exe gives My.App.
        const auto dot = stem.rfind(L'.');
        if (dot != std::wstring::npos)
            stem.erase(dot);
        return stem;
    }();
    return name.c_str();
}
