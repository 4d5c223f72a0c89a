#include "framework/AfxMessageBox.h"

#include "framework/AppName.h"

#include <string>

int AfxMessageBox(LPCWSTR lpszText, UINT nType)
{
    // Owned by the thread's active window, so that it is modal to it.
    return ::MessageBoxW(::GetActiveWindow(), lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType)
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), nIDPrompt, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0)
        return 0;
    return AfxMessageBox(std::wstring(text, length).c_str(), nType);
}
