// CSondarApp: the application. Its InitInstance prepares the platform, runs
// the main dialog modally and returns FALSE, so the program ends when the
// dialog closes; there is no message loop of its own.
#pragma once

#include "framework/WinApp.h"

class CSondarApp : public CWinApp {
public:
    CSondarApp() = default;
    BOOL InitInstance() override;

protected:
    const MessageMap* GetMessageMap() const override;
};

extern CSondarApp theApp;
