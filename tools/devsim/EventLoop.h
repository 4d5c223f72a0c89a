// A single-threaded epoll loop with one-shot timers and SIGTERM/SIGINT
// handling through a signalfd. Handlers are identified by a registration
// number rather than the descriptor, so that a descriptor closed and reused
// during one batch of events never receives the old owner's events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "Fd.h"

namespace devsim {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using IoHandler = std::function<void(uint32_t events)>;
    using TimerHandler = std::function<void()>;

    // Blocks SIGTERM and SIGINT for the process and takes them from a
    // signalfd instead; call before other threads or children exist.
    bool Open(std::string& error);

    // Watches fd (owned by the caller) for the epoll events given. Returns
    // a registration number for Modify/Unwatch, or 0 on failure.
    uint64_t Watch(int fd, uint32_t events, IoHandler handler);
    void Modify(uint64_t registration, uint32_t events);
    // Stops watching; call before closing the descriptor.
    void Unwatch(uint64_t registration);

    uint64_t At(Clock::time_point when, TimerHandler handler);
    uint64_t After(int milliseconds, TimerHandler handler);
    void Cancel(uint64_t timer);

    // Runs until a termination signal arrives or Stop() is called.
    void Run();
    void Stop() { m_running = false; }

private:
    struct Watched {
        int fd;
        IoHandler handler;
    };

    void RunDueTimers();
    int MillisecondsToNextTimer() const;

    Fd m_epoll;
    Fd m_signals;
    uint64_t m_nextId = 1;
    std::unordered_map<uint64_t, Watched> m_watched;
    std::map<std::pair<Clock::time_point, uint64_t>, TimerHandler> m_timers;
    std::unordered_map<uint64_t, Clock::time_point> m_timerTimes;
    bool m_running = false;
};

}  // namespace devsim
