#include "app/win/SondarApp.h"

#include "app/win/SondarDlg.h"
#include "framework/AfxMessageBox.h"
#include "framework/AfxSocket.h"
#include "framework/ShellManager.h"
#include "framework/VisualManager.h"
#include "res/resource.h"

#include <commctrl.h>

#include <memory>

CSondarApp theApp;

const MessageMap* CSondarApp::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        OnCommand<ID_HELP, &CWinApp::OnHelp>(),
    };
    static const MessageMap map(CWinApp::GetMessageMap(), entries);
    return &map;
}

BOOL CSondarApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    // The list view and tooltips are among the Windows 95 classes; the
    // settings dialog's IP address controls are not.
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();

    if (!AfxSocketInit()) {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED, MB_OK);
        return FALSE;
    }

    auto shellManager = std::make_unique<CShellManager>();
    CMFCVisualManager::SetDefaultManager<CMFCVisualManagerWindows>();

    // The settings live under HKCU\Software\Orlanso\Sondar whatever the
    // executable is called.
    SetRegistryKey(L"Orlanso");
    m_pszProfileName = L"Sondar";  // a literal: it outlives the application
    LoadStdProfileSettings(4);

    {
        CSondarDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        shellManager.reset();
    }
    m_pMainWnd = nullptr;
    return FALSE;
}
