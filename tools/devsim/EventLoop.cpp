/*
 * Runs descriptor handlers and timers on one thread around a single epoll instance. Open must
 * succeed before Watch or Run is used. Each pass of Run first fires the timers that are due, then
 * sleeps in epoll_wait until a descriptor is ready or the next timer falls due. SIGTERM and SIGINT
 * arrive as a readable descriptor and end the loop.
 */
#include "EventLoop.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace devsim {

namespace {

constexpr uint64_t SignalRegistration = 0;

}  // namespace

bool EventLoop::Open(std::string& error)
{
    m_epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!m_epoll.Valid()) {
        error = std::string("epoll_create1: ") + std::strerror(errno);
        return false;
    }
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    // Without the block, the signals' default action would end the process before the signalfd
    // could report them.
    if (::sigprocmask(SIG_BLOCK, &termination, nullptr) != 0) {
        error = std::string("sigprocmask: ") + std::strerror(errno);
        return false;
    }
    m_signals.Reset(::signalfd(-1, &termination, SFD_NONBLOCK | SFD_CLOEXEC));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = SignalRegistration;
    if (!m_signals.Valid() || ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_signals.Get(), &event) != 0) {
        error = std::string("signalfd: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Returns 0 on failure. Events carry the id and not the descriptor, so a stale event cannot reach
// a new watch that reuses the same descriptor number.
uint64_t EventLoop::Watch(int fd, uint32_t events, IoHandler handler)
{
    const uint64_t id = m_nextId++;
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &event) != 0) return 0;
    m_watched.emplace(id, Watched{fd, std::move(handler)});
    return id;
}

void EventLoop::Modify(uint64_t registration, uint32_t events)
{
    const auto found = m_watched.find(registration);
    if (found == m_watched.end()) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = registration;
    ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, found->second.fd, &event);
}

// Does not close the descriptor. Call it before closing, while the number still refers to the
// watched file.
void EventLoop::Unwatch(uint64_t registration)
{
    const auto found = m_watched.find(registration);
    if (found == m_watched.end()) return;
    ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, found->second.fd, nullptr);
    m_watched.erase(found);
}

uint64_t EventLoop::At(Clock::time_point when, TimerHandler handler)
{
    const uint64_t id = m_nextId++;
    // The id in the key keeps timers with equal times apart and fires them in the order they were
    // set.
    m_timers.emplace(std::make_pair(when, id), std::move(handler));
    m_timerTimes.emplace(id, when);
    return id;
}

uint64_t EventLoop::After(int milliseconds, TimerHandler handler)
{
    return At(Clock::now() + std::chrono::milliseconds(milliseconds), std::move(handler));
}

void EventLoop::Cancel(uint64_t timer)
{
    const auto found = m_timerTimes.find(timer);
    if (found == m_timerTimes.end()) return;
    m_timers.erase(std::make_pair(found->second, timer));
    m_timerTimes.erase(found);
}

void EventLoop::RunDueTimers()
{
    // The time is read once, so a timer that a handler sets for later than this waits for the next
    // pass.
    const auto now = Clock::now();
    while (!m_timers.empty() && m_timers.begin()->first.first <= now) {
        // Taken out of both maps before the call, so the handler may set or cancel timers freely.
        auto node = m_timers.extract(m_timers.begin());
        m_timerTimes.erase(node.key().second);
        node.mapped()();
    }
}

int EventLoop::MillisecondsToNextTimer() const
{
    // To epoll_wait, -1 means no time limit and 0 means no waiting.
    if (m_timers.empty()) return -1;
    const auto wait = m_timers.begin()->first.first - Clock::now();
    if (wait <= Clock::duration::zero()) return 0;
    // round up so that the loop does not wake just before the timer is due
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

void EventLoop::Run()
{
    m_running = true;
    std::vector<epoll_event> events(256);
    while (m_running) {
        RunDueTimers();
        // A timer handler may have ended the loop; without this test epoll_wait could still block.
        if (!m_running) break;
        const int count = ::epoll_wait(m_epoll.Get(), events.data(), static_cast<int>(events.size()),
                                       MillisecondsToNextTimer());
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count && m_running; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == SignalRegistration) {
                m_running = false;
                break;
            }
            const auto found = m_watched.find(id);
            if (found == m_watched.end()) continue;  // unwatched earlier in this batch
            const IoHandler handler = found->second.handler;  // it may unwatch itself
            handler(events[i].events);
        }
    }
}

}  // namespace devsim
