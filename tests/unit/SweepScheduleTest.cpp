/*
 * Runs a sweep schedule on an invented clock and checks the microsecond at which each address is
 * asked. The schedule gets an order of addresses and a rate per second; its caller asks when the
 * next request is due, fetches the address at that time and reports answers back. An address that
 * stays silent is asked a second time. Time is just a number passed in, so nothing here waits.
 */
#include "engine/SweepSchedule.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t Ip(const char* text) { return *ParseDottedText(text); }

struct Sent {
    uint64_t atUs;
    std::string address;
    bool operator==(const Sent& other) const { return atUs == other.atUs && address == other.address; }
};

// Lets a failed comparison print times and addresses; it stands in the namespace of Sent so that
// the test library can find it.
std::ostream& operator<<(std::ostream& out, const Sent& sent) { return out << sent.atUs << " " << sent.address; }

// Runs `schedule` to its end on a clock that jumps to each due time, with
// the answers of `answering` arriving at once.
std::vector<Sent> Sweep(SweepSchedule& schedule, const std::vector<uint32_t>& answering, uint64_t lateUs = 0)
{
    std::vector<Sent> sent;
    while (const std::optional<uint64_t> due = schedule.NextDueUs()) {
        // A caller that is late by the same amount each time; the time recorded is the late one,
        // not the due one.
        const std::optional<uint32_t> address = schedule.Next(*due + lateUs);
        if (!address)
            break;
        sent.push_back({*due + lateUs, DottedText(*address)});
        for (const uint32_t answer : answering) {
            // Reported right after the first request, which cancels the second.
            if (answer == *address)
                schedule.Answered(answer);
        }
    }
    return sent;
}

}  // namespace

TEST(SweepScheduleTest, PacesAndAsksTwiceWhoDoesNotAnswer)
{
    struct Case {
        const char* name;
        unsigned rate;
        std::vector<uint32_t> answering;
        std::vector<Sent> sent;
    };
    const std::vector<uint32_t> order = {Ip("10.0.0.1"), Ip("10.0.1.1"), Ip("10.0.2.1")};
    // At 200 a second the interval is 1000000 / 200 = 5000 us, and a second request is due 500000
    // us after the first to the same address. An answered address leaves no gap: with the first
    // and third answering, only 505000 remains. At 2 a second the interval is itself 500000, so
    // the first address's second request is due together with the next address's first, and goes
    // ahead of it.
    const Case cases[] = {
        {"nobody answers: the second round half a second after the first",
         200,
         {},
         {{0, "10.0.0.1"}, {5000, "10.0.1.1"}, {10000, "10.0.2.1"},
          {500000, "10.0.0.1"}, {505000, "10.0.1.1"}, {510000, "10.0.2.1"}}},
        {"answers are not asked again",
         200,
         {Ip("10.0.0.1"), Ip("10.0.2.1")},
         {{0, "10.0.0.1"}, {5000, "10.0.1.1"}, {10000, "10.0.2.1"}, {505000, "10.0.1.1"}}},
        {"a slow rate: second requests wait for their turn",
         2,
         {},
         {{0, "10.0.0.1"}, {500000, "10.0.0.1"}, {1000000, "10.0.1.1"}, {1500000, "10.0.1.1"},
          {2000000, "10.0.2.1"}, {2500000, "10.0.2.1"}}},
        {"the highest rate",
         2000,
         {Ip("10.0.1.1")},
         {{0, "10.0.0.1"}, {500, "10.0.1.1"}, {1000, "10.0.2.1"}, {500000, "10.0.0.1"}, {501000, "10.0.2.1"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SweepSchedule schedule(order, test.rate);
        EXPECT_EQ(Sweep(schedule, test.answering), test.sent);
        EXPECT_TRUE(schedule.Done());
        // Counts addresses, not requests: the second case sends four requests and still gives 3.
        EXPECT_EQ(schedule.FirstAsked(), order.size());
    }
}

TEST(SweepScheduleTest, ALateCallerNeverBursts)
{
    std::vector<uint32_t> order;
    for (uint32_t i = 1; i <= 50; ++i)
        order.push_back(Ip(("10.0." + std::to_string(i) + ".1").c_str()));
    SweepSchedule schedule(order, 200);
    // Nothing is due before its time...
    ASSERT_EQ(schedule.Next(0), order[0]);
    EXPECT_FALSE(schedule.Next(4999));
    // ...and a caller a second late gets one request (the first address's
    // second, due since half a second), then waits the interval.
    EXPECT_EQ(schedule.Next(1000000), order[0]);
    EXPECT_FALSE(schedule.Next(1000001));
    // The interval runs from the actual sending at 1000000, not from the time the request was due,
    // so a delay is never caught up.
    EXPECT_EQ(schedule.NextDueUs(), 1005000u);
    // Sent late all along, no request follows another closer than 5 ms.
    const std::vector<Sent> sent = Sweep(schedule, {}, 1200);
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].atUs - sent[i - 1].atUs, 5000u);
    // The first address had both of its requests above, which leaves 2 * 50 - 2 = 98.
    EXPECT_EQ(sent.size(), 2 * order.size() - 2);
}

TEST(SweepScheduleTest, NothingToAsk)
{
    // An empty order is finished from the start and gives no address, so a caller needs no check
    // of its own.
    SweepSchedule schedule({}, 200);
    EXPECT_TRUE(schedule.Done());
    EXPECT_FALSE(schedule.Next(0));
}
