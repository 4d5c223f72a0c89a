#include "console/Console.h"

#include "console/ConsolePlatform.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// 0 until the first interruption; then its signal.
std::atomic<int> interruption{0};
std::size_t progressLength = 0;  // of the progress line on standard error

WorkStop* commandStop = nullptr;
bool catchAlways = false;

// The maker of the last words, while a LastWords lives.
std::mutex lastWordsMutex;
std::function<std::string()> makeLastWords;

// Who writes the command's report: nobody yet, the program (PrintReport), or
// the second interruption. Whoever comes first writes it, once, whole.
enum ReportWriter : int { NoWriter, ProgramWrites, InterruptionWrites };
std::atomic<int> reportWriter{NoWriter};

void SecondInterruption()
{
    if (commandStop && commandStop->Holding())
        return;
    int expected = NoWriter;
    if (!reportWriter.compare_exchange_strong(expected, InterruptionWrites))
        return;
    {
        const std::lock_guard<std::mutex> lock(lastWordsMutex);
        if (makeLastWords) {
            const std::string text = makeLastWords();
            WriteOut(text.data(), text.size());
        }
    }
    std::_Exit(InterruptedExitCode());
}

}  // namespace

bool OnInterruption(int signal)
{
    int expected = 0;
    if (!interruption.compare_exchange_strong(expected, signal)) {
        SecondInterruption();
        return true;
    }
    if (!commandStop || !(catchAlways || commandStop->Holding())) {
        interruption = 0;
        return false;
    }
    commandStop->Ask();
    return true;
}

void CatchInterruptions(WorkStop& stop, bool always)
{
    commandStop = &stop;
    catchAlways = always;
    TakeInterruptions();
}

int InterruptedExitCode() { return ExitCodeOf(interruption); }

LastWords::LastWords(std::function<std::string()> make)
{
    const std::lock_guard<std::mutex> lock(lastWordsMutex);
    makeLastWords = std::move(make);
}

LastWords::~LastWords()
{
    const std::lock_guard<std::mutex> lock(lastWordsMutex);
    makeLastWords = nullptr;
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

void ShowProgress(const std::string& text)
{
    // Spaces cover what a longer line before left, as not every console
    // knows the escape sequence that clears a line.
    const std::string line = text + std::string(progressLength > text.size() ? progressLength - text.size() : 0, ' ');
    std::fprintf(stderr, "\r%s\r%s", line.c_str(), text.c_str());
    std::fflush(stderr);
    progressLength = text.size();
}
