// Windows: the console control handler runs on a thread of its own; what it
// does not take (returns FALSE for) ends the process as Ctrl+C does.
#include "console/Console.h"
#include "console/ConsolePlatform.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

BOOL WINAPI OnConsoleControl(DWORD event)
{
    const bool taken = OnInterruption(SIGINT);
    // A closed console ends the process as soon as this returns: say what
    // is known now, as a second interruption does.
    if (taken && event == CTRL_CLOSE_EVENT)
        OnInterruption(SIGINT);
    return taken ? TRUE : FALSE;
}

}  // namespace

void PrepareConsole()
{
    _setmode(_fileno(stdout), _O_BINARY);
    // A plan read from standard input keeps its bytes too (text mode would
    // end it at a Ctrl+Z).
    _setmode(_fileno(stdin), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

void TakeInterruptions() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void WriteOut(const char* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const int count = _write(1, data + written, static_cast<unsigned>(size - written));
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

int ExitCodeOf(int) { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

bool ErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
