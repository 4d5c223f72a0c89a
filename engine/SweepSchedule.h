// When the unicast sweep sends each request: the addresses in their spread
// order, one request at a time at most `rate` a second (measured from the
// request actually sent before, so that a late start never bursts), and a
// second request to each address that has not answered, at least
// RepeatAfterUs after its first. Second requests go first once they are
// due. Portable: the caller gives the time, in microseconds from any start.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_set>
#include <vector>

// The default and the highest --rate: requests a second.
constexpr unsigned DefaultSweepRate = 200;
constexpr unsigned MaxSweepRate = 2000;

class SweepSchedule {
public:
    static constexpr uint64_t RepeatAfterUs = 500000;

    // `order`: the addresses (network order), as SpreadOrder gives them.
    SweepSchedule(std::vector<uint32_t> order, unsigned rate);

    // The address to send a request to at `nowUs`, or nothing when none is
    // due yet (or none is left); a returned address counts as sent.
    std::optional<uint32_t> Next(uint64_t nowUs);
    // When a request is due next; nothing when every request has been sent.
    std::optional<uint64_t> NextDueUs() const;
    // An answer came from `address`: it is not asked again.
    void Answered(uint32_t address) { m_answered.insert(address); }

    bool Done() const { return !NextDueUs(); }
    // How many of the addresses have been sent a first request.
    std::size_t FirstAsked() const { return m_nextFirst; }
    std::size_t Size() const { return m_order.size(); }
    unsigned Answers() const { return static_cast<unsigned>(m_answered.size()); }

private:
    struct Repeat {
        uint32_t address;
        uint64_t dueUs;
    };
    void DropAnswered();

    std::vector<uint32_t> m_order;
    uint64_t m_intervalUs;
    std::size_t m_nextFirst = 0;
    std::deque<Repeat> m_repeats;  // by due time: first requests are sent in time order
    std::optional<uint64_t> m_lastSentUs;
    std::unordered_set<uint32_t> m_answered;
};
