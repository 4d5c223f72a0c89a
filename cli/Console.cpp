#include "cli/Console.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// 0 until the first interruption; then the signal (SIGINT also for any
// console event on Windows).
std::atomic<int> interruption{0};
std::size_t progressLength = 0;  // of the progress line on standard error

// The last words, published whole: the handler reads the current text
// without a lock. A replaced text is freed unless the handler has begun
// writing (it may be reading it; the process ends then anyway).
std::atomic<const std::string*> lastWords{nullptr};
std::mutex lastWordsMutex;
std::unique_ptr<const std::string> ownedLastWords;  // under lastWordsMutex

// Who writes the command's report: nobody yet, the program (PrintReport), or
// the second interruption. Whoever comes first writes it, once, whole.
enum ReportWriter : int { NoWriter, ProgramWrites, HandlerWrites };
std::atomic<int> reportWriter{NoWriter};

// The stop of the work the thread runs in (WorkStopScope).
thread_local const WorkStop* workStop = nullptr;

// How many HostChangeHeld objects live.
std::atomic<int> hostChanges{0};

// Writes every byte to standard output with the system's own calls only,
// going on after a signal: safe in a signal handler.
void WriteOut(const char* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
#ifdef _WIN32
        const int count = _write(1, data + written, static_cast<unsigned>(size - written));
#else
        const ssize_t count = write(STDOUT_FILENO, data + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
#endif
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

// Only async-signal-safe calls: the second interruption writes what is known
// and ends the process, unless the host holds a change to take back first,
// or the program is writing its report (it ends once that is out).
void SecondInterruption()
{
    if (hostChanges > 0)
        return;
    int expected = NoWriter;
    if (!reportWriter.compare_exchange_strong(expected, HandlerWrites))
        return;
    if (const std::string* text = lastWords.load())
        WriteOut(text->data(), text->size());
    _exit(InterruptedExitCode());
}

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event)
{
    // A closed console ends the process as soon as this returns: say what
    // is known now.
    int expected = 0;
    if (!interruption.compare_exchange_strong(expected, SIGINT) || event == CTRL_CLOSE_EVENT)
        SecondInterruption();
    return TRUE;
}
#else
void OnSignal(int signal)
{
    int expected = 0;
    if (!interruption.compare_exchange_strong(expected, signal))
        SecondInterruption();
}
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

bool Interrupted() { return interruption != 0 || (workStop && workStop->Asked()); }

WorkStopScope::WorkStopScope(const WorkStop* stop) : m_outer(workStop) { workStop = stop; }

WorkStopScope::~WorkStopScope() { workStop = m_outer; }

const WorkStop* CurrentWorkStop() { return workStop; }

int InterruptedExitCode()
{
#ifdef _WIN32
    return static_cast<int>(STATUS_CONTROL_C_EXIT);
#else
    return 128 + (interruption == 0 ? SIGINT : interruption.load());
#endif
}

HostChangeHeld::HostChangeHeld() { ++hostChanges; }

HostChangeHeld::~HostChangeHeld() { --hostChanges; }

void SetLastWords(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(lastWordsMutex);
    std::unique_ptr<const std::string> next = std::make_unique<const std::string>(text);
    lastWords = next.get();
    if (reportWriter == HandlerWrites)
        (void)ownedLastWords.release();
    ownedLastWords = std::move(next);
}

void PrintReport(const std::string& text)
{
    int expected = NoWriter;
    if (!reportWriter.compare_exchange_strong(expected, ProgramWrites)) {
        // The second interruption writes the last words and ends the process.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fflush(stdout);
    WriteOut(text.data(), text.size());
}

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
