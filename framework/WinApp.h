// CWinApp: the application object. The program defines exactly one, as a
// global; its constructor makes it the application that the entry point
// (wWinMain, in WinApp.cpp) runs.
#pragma once

#include "framework/CmdTarget.h"

#include <windows.h>

class CWnd;

// The command of a Help button.
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Base: nothing to set up; TRUE.
    virtual BOOL InitInstance();
    // Runs the thread's message loop until WM_QUIT, then ExitInstance.
    virtual int Run();
    // Base: the exit code of the WM_QUIT that ended Run, 0 without one.
    virtual int ExitInstance();

    // The profile goes to HKCU\Software\<lpszRegistryKey>\<m_pszProfileName>;
    // the profile name becomes a copy of the application's name. Without a
    // registry key the profile is neither read nor written.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    // Nothing that the program reads is kept in the standard settings.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    // TRUE with a copy of the REG_BINARY value that the caller frees with
    // delete[]; FALSE (null, 0) when there is none.
    BOOL GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes);

    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    // Each allocated with malloc (_wcsdup) and freed with free() by the
    // application object; a program may free one and put its own copy there.
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    LPCWSTR m_pszProfileName = nullptr;

protected:
    const MessageMap* GetMessageMap() const override;

private:
    int m_exitCode = 0;
};

CWinApp* AfxGetApp();
// The executable's module, which holds the program's resources.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// What the entry point does: InitInstance of the application object; when it
// fails, ExitInstance at once, otherwise Run. Returns the exit code, -1 when
// the program has no application object.
int AfxWinMain();
