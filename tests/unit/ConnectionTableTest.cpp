// Which connections serve keeps when connections come from peers without
// the token, from the token holder, and as event streams.
#include "serve/http/ConnectionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A step and what the table answers to it:
//   "A"   a connection from peer A: "4" admitted as connection 4, "4 -2"
//         admitted in the place of connection 2, "refused";
//   "t4"  connection 4 shows the token: "";
//   "s4"  connection 4 becomes an event stream: "" or "-2", the stream closed for it;
//   "x4"  connection 4 ends: "".
using Steps = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char* name;
    ConnectionLimits limits;  // total, unauthenticated, per peer, streams per peer
    Steps steps;
};

std::string Step(ConnectionTable& table, const std::string& step)
{
    if (step.size() == 1) {
        const Admission admission = table.Admit(static_cast<std::uint32_t>(step[0]));
        if (!admission.admitted)
            return "refused";
        std::string answer = std::to_string(admission.id);
        if (admission.displaced)
            answer += " -" + std::to_string(*admission.displaced);
        return answer;
    }
    const ConnectionId id = std::stoul(step.substr(1));
    if (step[0] == 't')
        table.ShowedToken(id);
    if (step[0] == 'x')
        table.Closed(id);
    if (step[0] == 's') {
        if (const auto ended = table.OpenedStream(id))
            return "-" + std::to_string(*ended);
    }
    return "";
}

const Case Cases[] = {
    {"a peer's unauthenticated share", {8, 6, 2, 4},
     {{"A", "1"}, {"A", "2"}, {"A", "refused"}, {"B", "3"},
      // Once one of them shows the token, the peer may open another.
      {"t1", ""}, {"A", "4"}, {"A", "refused"}}},
    {"the share in all: a newcomer takes the place of the oldest of the peer holding the most", {8, 3, 2, 4},
     {{"A", "1"}, {"A", "2"}, {"B", "3"}, {"C", "4 -1"},
      // Each peer holds one: the oldest of all goes.
      {"D", "5 -2"},
      // The transport's close of a connection the table let go changes nothing.
      {"x2", ""}, {"E", "6 -3"}}},
    {"connections that showed the token keep their room", {4, 2, 2, 4},
     {{"A", "1"}, {"A", "2"}, {"t1", ""}, {"t2", ""}, {"B", "3"}, {"B", "4"},
      // The total is reached: an unauthenticated one makes room, never one with the token.
      {"C", "5 -3"}, {"t5", ""}, {"D", "6 -4"}, {"t6", ""}, {"E", "refused"},
      {"x1", ""}, {"E", "7"}}},
    {"the token holder's new connection among a flood from two addresses", {8, 4, 2, 4},
     {{"A", "1"}, {"A", "2"}, {"B", "3"}, {"B", "4"}, {"H", "5 -1"},
      // Each newcomer of the flood takes the place of one of the flood's own.
      {"A", "6 -3"}, {"B", "7 -2"}, {"A", "8 -4"}, {"B", "9 -6"}, {"t5", ""},
      {"A", "10"}, {"B", "refused"}}},
    {"with as many addresses as the share, each holding one, the oldest goes: the token holder's too", {8, 2, 2, 4},
     {{"H", "1"}, {"A", "2"}, {"B", "3 -1"}}},
    {"event streams beyond a peer's limit end its oldest", {8, 8, 8, 2},
     {{"A", "1"}, {"t1", ""}, {"s1", ""}, {"A", "2"}, {"t2", ""}, {"s2", ""}, {"A", "3"}, {"t3", ""},
      {"s3", "-1"},
      // Another peer's streams are its own.
      {"B", "4"}, {"t4", ""}, {"s4", ""},
      // A stream that ended makes room for the next.
      {"x2", ""}, {"A", "5"}, {"t5", ""}, {"s5", ""}, {"A", "6"}, {"t6", ""}, {"s6", "-3"}}},
    {"an ended connection makes room", {2, 2, 2, 2},
     {{"A", "1"}, {"A", "2"}, {"t1", ""}, {"t2", ""}, {"A", "refused"}, {"x1", ""}, {"x1", ""}, {"A", "3"},
      // At the total, a newcomer takes the place of the one not yet shown the token.
      {"A", "4 -3"}}},
};

}  // namespace

TEST(ConnectionTableTest, AdmitsAndEndsConnectionsByTheirPeerAndToken)
{
    for (const Case& c : Cases) {
        ConnectionTable table(c.limits);
        Steps answered;
        for (const auto& step : c.steps)
            answered.emplace_back(step.first, Step(table, step.first));
        EXPECT_EQ(answered, c.steps) << c.name;
    }
}
