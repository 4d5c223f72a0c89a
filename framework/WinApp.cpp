/*
 * Registers the application object, runs it from the entry point and keeps its profile in the
 * current user's registry hive. Constructing a CWinApp stores it in a file-wide pointer, through
 * which AfxWinMain later finds it and calls InitInstance. The profile calls build a section's path
 * from the public name pointers, so SetRegistryKey comes first: until then the path is empty and
 * they return FALSE.
 */
#include "framework/WinApp.h"

#include "framework/AppName.h"

#include <string>

namespace {

// Constant-initialized, so it is already null before the constructor of a global CWinApp in
// another file sets it.
CWinApp* theApplication = nullptr;

// Open and Create overwrite m_key without closing what it held, so use one of them, once, per
// object.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool Open(const std::wstring& path)
    {
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_key) == ERROR_SUCCESS;
    }
    bool Create(const std::wstring& path)
    {
        return ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &m_key, nullptr) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

CWinApp::CWinApp() : m_appName(AfxGetAppName())
{
    m_pszAppName = m_appName.c_str();
    theApplication = this;
}

CWinApp::~CWinApp()
{
    // An object constructed later has replaced this one in the pointer and must stay registered.
    if (theApplication == this)
        theApplication = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey)
{
    m_registryKey = lpszRegistryKey;
    m_pszRegistryKey = m_registryKey.c_str();
    // Copied at this moment: pointing m_pszAppName at another text afterwards leaves the profile
    // name as it is.
    m_profileName = m_pszAppName;
    m_pszProfileName = m_profileName.c_str();
}

namespace {

// HKCU-relative path of a profile section; empty without a registry key.
std::wstring SectionPath(LPCWSTR registryKey, LPCWSTR profileName, LPCWSTR section)
{
    if (!registryKey || !*registryKey || !profileName || !*profileName)
        return {};
    // Key "K", profile "P" and section "S" give Software\K\P\S.
    return std::wstring(L"Software\\") + registryKey + L"\\" + profileName + L"\\" + section;
}

}  // namespace

BOOL CWinApp::GetProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    *ppData = nullptr;
    *pBytes = 0;
    const std::wstring path = SectionPath(m_pszRegistryKey, m_pszProfileName, lpszSection);
    RegistryKey key;
    if (path.empty() || !key.Open(path))
        return FALSE;
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this call yields just the type and size, so a value of another type is
    // refused before anything is allocated.
    if (::RegQueryValueExW(key.Get(), lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return FALSE;
    BYTE* data = new BYTE[size];
    // The size goes in as the buffer's capacity and comes back as the bytes stored. A value that
    // grew since the first call fails here, and the caller still sees null and 0.
    if (::RegQueryValueExW(key.Get(), lpszEntry, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_BINARY) {
        delete[] data;
        return FALSE;
    }
    *ppData = data;
    *pBytes = size;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    const std::wstring path = SectionPath(m_pszRegistryKey, m_pszProfileName, lpszSection);
    RegistryKey key;
    // Creating also opens a key that exists and makes missing parents, so the first write needs no
    // preparation.
    if (path.empty() || !key.Create(path))
        return FALSE;
    return ::RegSetValueExW(key.Get(), lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}

const MessageMap* CWinApp::GetMessageMap() const { return CCmdTarget::GetMessageMap(); }

CWinApp* AfxGetApp() { return theApplication; }

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleW(nullptr); }

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleW(nullptr); }

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->InitInstance();
    return 0;
}

// The entry point lives here, with the application object that it starts:
// the linker takes a member of a static library only when something already
// refers to it, and every program with a CWinApp refers to this file.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return AfxWinMain(); }
