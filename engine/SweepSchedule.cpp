/*
 * Next hands out first requests in list order and queues a repeat for each, Answered silences an
 * address's repeat, and NextDueUs tells when Next has something to give. The caller's times must
 * never go back, or the queue loses its order.
 */
#include "engine/SweepSchedule.h"

#include <algorithm>
#include <utility>

// The interval rounds up, so that the rate is not exceeded: 3 a second gives 333334 us. A rate of
// 0 counts as 1.
SweepSchedule::SweepSchedule(std::vector<uint32_t> order, unsigned rate)
    : m_order(std::move(order)), m_intervalUs((1000000 + std::max(rate, 1u) - 1) / std::max(rate, 1u))
{
}

void SweepSchedule::DropAnswered()
{
    while (!m_repeats.empty() && m_answered.count(m_repeats.front().address) != 0)
        m_repeats.pop_front();
}

std::optional<uint64_t> SweepSchedule::NextDueUs() const
{
    std::optional<uint64_t> due;
    if (m_nextFirst < m_order.size())
        due = 0;
    for (const Repeat& repeat : m_repeats) {
        if (m_answered.count(repeat.address) == 0) {
            due = due ? std::min(*due, repeat.dueUs) : repeat.dueUs;
            break;
        }
    }
    if (!due)
        return std::nullopt;
    const uint64_t paced = m_lastSentUs ? *m_lastSentUs + m_intervalUs : 0;
    return std::max(*due, paced);
}

std::optional<uint32_t> SweepSchedule::Next(uint64_t nowUs)
{
    DropAnswered();
    const std::optional<uint64_t> due = NextDueUs();
    if (!due || *due > nowUs)
        return std::nullopt;
    m_lastSentUs = nowUs;
    if (!m_repeats.empty() && m_repeats.front().dueUs <= nowUs) {
        const uint32_t address = m_repeats.front().address;
        m_repeats.pop_front();
        return address;
    }
    // The index is in range: with no first request left, the due time was the front repeat's,
    // which the branch above has taken.
    const uint32_t address = m_order[m_nextFirst++];
    m_repeats.push_back({address, nowUs + RepeatAfterUs});
    return address;
}
