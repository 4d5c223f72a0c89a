// CWinApp: the application object. The program defines exactly one, as a
// global; its constructor makes it the application that the entry point
// (wWinMain, in WinApp.cpp) runs.
#pragma once

#include "framework/CmdTarget.h"

#include <windows.h>

#include <string>

class CWnd;

// The command of a Help button.
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Where the program does its work; the entry point runs nothing else.
    // Base: nothing to set up; TRUE.
    virtual BOOL InitInstance();

    // The profile goes to HKCU\Software\<lpszRegistryKey>\<m_pszProfileName>;
    // the profile name becomes the application's name. Without a registry
    // key the profile is neither read nor written.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    // Nothing that the program reads is kept in the standard settings.
    void LoadStdProfileSettings(UINT = 4) {}
    // TRUE with a copy of the REG_BINARY value that the caller frees with
    // delete[]; FALSE (null, 0) when there is none.
    BOOL GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes);

    // The program has no help file: nothing to show.
    void OnHelp() {}

    CWnd* m_pMainWnd = nullptr;
    // Borrowed texts, read wherever the names are needed. Each points into
    // the application's own copy below until the program points it at a
    // text of its own, which must outlive the application's use of it.
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    LPCWSTR m_pszProfileName = nullptr;

protected:
    const MessageMap* GetMessageMap() const override;

private:
    std::wstring m_appName;
    std::wstring m_registryKey;
    std::wstring m_profileName;
};

CWinApp* AfxGetApp();
// The executable's module, which holds the program's resources.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// What the entry point does: InitInstance of the application object, and
// nothing after it, whatever it returns: there is no message loop here.
// Returns 0, or -1 when the program has no application object.
int AfxWinMain();
