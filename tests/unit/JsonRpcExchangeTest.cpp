/*
 * Cuts received bytes down to the answer's text: it ends at the first zero byte, at the count
 * received or at MaxAnswerBytes, whichever comes first.
 */
#include "config/JsonRpcExchange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AnswerCase {
    const char* name;
    std::string received;
    // Passed apart from the data, which may be longer: "{}{}" with a count of 2 gives "{}".
    std::size_t count;
    std::string answer;
};

TEST(AnswerTextTest, EndsAtTheFirstZeroByteAndAtMostMaxAnswerBytes)
{
    const std::string full(MaxAnswerBytes, 'x');
    const AnswerCase cases[] = {
        {"a JSON text", R"({"result":1})", 12, R"({"result":1})"},
        {"nothing received", "", 0, ""},
        {"a zero byte inside", std::string("{\"a\":1}\0{\"b\":2}", 15), 15, "{\"a\":1}"},
        {"a zero byte first", std::string("\0{}", 3), 3, ""},
        {"only the received bytes count", "{}{}", 2, "{}"},
        {"a full buffer", full, MaxAnswerBytes, full},
        {"more than the limit", full + "tail", MaxAnswerBytes + 4, full},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerText(c.received.data(), c.count), c.answer);
    }
}

}  // namespace
