/*
 * Plays scripted rounds of answers against a fresh Presence and compares the events in the order
 * they come. Within a round Heard takes each answer, and true from it means the device has just
 * appeared. EndRound must follow the answers of its round: it closes the round, counts who was
 * silent and returns the devices now gone.
 */
#include "engine/Presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Rounds of answers, each a string of the devices heard ('a', 'b'), and the
// events they give: "+a" appeared, "-a" gone.
TEST(PresenceTest, ADeviceIsGoneAfterThreeMissedRoundsAndBackWhenItAnswers)
{
    const struct {
        const char* what;
        std::vector<std::string> rounds;
        std::vector<std::string> events;
    } cases[] = {
        {"first answers", {"ab", "ab"}, {"+a", "+b"}},
        {"two misses are not enough", {"a", "", "", "a"}, {"+a"}},
        {"three misses in a row", {"a", "", "", "", ""}, {"+a", "-a"}},
        {"an answer between misses starts the count again", {"a", "", "", "a", "", ""}, {"+a"}},
        {"back after it was gone", {"a", "", "", "", "a", "a"}, {"+a", "-a", "+a"}},
        {"each device on its own", {"ab", "a", "a", "a"}, {"+a", "+b", "-b"}},
    };
    for (const auto& c : cases) {
        // Three silent rounds in a row make a device gone: with "a" and then four empty rounds,
        // "-a" comes at the end of the fourth round and the fifth adds no second one.
        Presence presence(3);
        std::vector<std::string> events;
        for (const std::string& round : c.rounds) {
            for (char device : round) {
                // The letter's character code is the device's key, so EndRound's result can be
                // cast back to the letter.
                if (presence.Heard(static_cast<uint64_t>(device)))
                    events.push_back(std::string("+") + device);
            }
            for (uint64_t gone : presence.EndRound())
                events.push_back(std::string("-") + static_cast<char>(gone));
        }
        EXPECT_EQ(events, c.events) << c.what;
    }
}
