// Linux: interruptions are taken by sigwait on a thread of their own, so
// that what they do (the last words, made when asked) need not be safe in a
// signal handler. Every other thread holds them back.
#include "console/Console.h"
#include "console/ConsolePlatform.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

sigset_t Interruptions()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Ends the process as the signal would have, had it not been taken.
void EndAsBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
}

void TakeForever()
{
    const sigset_t set = Interruptions();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0 && !OnInterruption(signal))
            EndAsBy(signal);
    }
}

}  // namespace

void PrepareConsole() {}

void TakeInterruptions()
{
    const sigset_t set = Interruptions();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(TakeForever).detach();
}

void WriteOut(const char* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = write(STDOUT_FILENO, data + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

int ExitCodeOf(int signal) { return 128 + (signal == 0 ? SIGINT : signal); }

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }
