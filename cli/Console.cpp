#include "cli/Console.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> interrupted{false};
std::size_t progressLength = 0;  // of the progress line on standard error

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD)
{
    interrupted = true;
    return TRUE;
}
#else
void OnSignal(int) { interrupted = true; }
#endif

}  // namespace

void PrepareConsole()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    // A plan read from standard input keeps its bytes too (text mode would
    // end it at a Ctrl+Z).
    _setmode(_fileno(stdin), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
#endif
}

void CatchInterruptions()
{
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    // No SA_RESTART: a wait in progress returns at once.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return interrupted; }

void PrintNow(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintFailure(const std::string& sentence)
{
    std::fprintf(stderr, "sondar-cli: %s\n", sentence.c_str());
}

bool ErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void ShowProgress(const std::string& text)
{
    // Spaces cover what a longer line before left, as not every console
    // knows the escape sequence that clears a line.
    const std::string line = text + std::string(progressLength > text.size() ? progressLength - text.size() : 0, ' ');
    std::fprintf(stderr, "\r%s\r%s", line.c_str(), text.c_str());
    std::fflush(stderr);
    progressLength = text.size();
}
