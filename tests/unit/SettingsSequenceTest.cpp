/*
 * Drives the read, edit, write and reboot sequence against a scripted device held in memory, and
 * checks what each step reports as well as the request texts it sent, in order. The fake is passed
 * to the tested functions as their transport, so a request comes back into it, is recorded and
 * gets the answer scripted for its method. A read is classified first, then an edit callback
 * decides whether anything is written, and a reboot follows the write unless the write was refused
 * or no reboot was asked for.
 */
#include "config/SettingsSequence.h"

#include "discovery/Ipv4Address.h"

#include "tests/unit/ConfigTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Holds all four settings, which is what makes a read count as readable. Mode 0 is the static one.
const char GoodRead[] =
    R"({"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"10.1.2.3","inet_netmask":"255.255.255.0","inet_gateway":"10.1.2.1"},"id":4858})";
const char SetOk[] = R"({"jsonrpc":"2.0","result":"ok","id":8796})";
// Well-formed JSON, so the answer's kind is Readable although the write was refused.
const char SetRefused[] = R"({"jsonrpc":"2.0","error":{"code":-1,"message":"bad"},"id":8796})";

// A device that answers each method with a fixed text and records every
// request in the order it came.
struct FakeDevice {
    // Filled before the call under test. A method without an entry gets an empty text, which is
    // how a test plays a device that does not answer.
    std::map<std::string, std::string> answers;  // by method name
    std::vector<std::pair<uint32_t, std::string>> requests;

    // The returned function holds a pointer to this object, not a copy, so the device must outlive
    // it and stay in place while it is used. In return, the requests made through it can be read
    // here afterwards.
    JsonTransport Transport()
    {
        return [this](uint32_t ipAddress, const std::string& request) {
            // Recorded before the answer is looked up, so a request without a scripted answer
            // shows up too.
            requests.emplace_back(ipAddress, request);
            for (const auto& [method, answer] : answers) {
                // Matches the exact spelling, with one space after the colon; a request written
                // without that space would get the empty answer. The closing quote keeps a method
                // from matching a longer name that begins with it.
                if (request.find("\"method\": \"" + method + "\"") != std::string::npos)
                    return answer;
            }
            return std::string();
        };
    }
    // Leaves the addresses out, so the order of requests can be compared with a plain list of
    // texts.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> texts;
        for (const auto& request : requests)
            texts.push_back(request.second);
        return texts;
    }
};

const uint32_t Device = NetworkValueOf("10.1.2.3");

}  // namespace

TEST(SettingsSequenceTest, ReadClassifiesTheAnswer)
{
    struct Case {
        const char* answer;
        AnswerKind kind;
        const char* address;  // as read
    };
    // The settings are found both inside "result" and at the top level of the text. Readable
    // depends on all four names being present, not on their values: the case with three of them is
    // Unreadable yet still yields 10.9.9.9.
    const Case cases[] = {
        {GoodRead, AnswerKind::Readable, "10.1.2.3"},
        {"", AnswerKind::Empty, ""},
        {"<html>garbage</html>", AnswerKind::Unreadable, ""},
        {"{\"inet_ipmode\":0,", AnswerKind::Unreadable, ""},
        {R"({"jsonrpc":"2.0","error":{"code":-32601},"id":4858})", AnswerKind::Unreadable, ""},
        // Three of the four settings: unreadable, but what is there is read.
        {R"({"inet_ipmode":0,"inet_address":"10.9.9.9","inet_netmask":"255.0.0.0"})", AnswerKind::Unreadable,
         "10.9.9.9"},
        // Present but empty values are settings all the same.
        {R"({"inet_ipmode":1,"inet_address":"","inet_netmask":"","inet_gateway":""})", AnswerKind::Readable, ""},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        device.answers["config.get"] = c.answer;
        const SettingsRead read = ReadSettings(device.Transport(), Device);
        EXPECT_EQ(read.answer, c.kind) << c.answer;
        EXPECT_STREQ(read.config.inet_address, c.address) << c.answer;
        // One request whatever the answer was, so a bad answer causes no retry. The assertion also
        // stops the test before the next lines index an empty list.
        ASSERT_EQ(device.requests.size(), 1u);
        EXPECT_EQ(device.requests[0].first, Device);
        EXPECT_EQ(device.requests[0].second, ReadSettingsRequest);
    }
}

TEST(SettingsSequenceTest, WriteThenRebootUnlessRefused)
{
    struct Case {
        const char* setAnswer;
        bool reboot;  // asked for
        AnswerKind kind;
        bool refused;
        bool rebootSent;
    };
    // The kind of answer and the refusal are judged apart, and only the refusal holds back a
    // reboot that was asked for. "garbage" is Unreadable and not refused, so the reboot goes out;
    // "error" is just as Unreadable but counts as refused, so it does not.
    const Case cases[] = {
        {SetOk, true, AnswerKind::Readable, false, true},
        {SetRefused, true, AnswerKind::Readable, true, false},
        {R"({"result":"error"})", true, AnswerKind::Readable, true, false},  // "error" as a value
        {"", true, AnswerKind::Empty, false, true},                          // the GUI reboots then too
        {"garbage", true, AnswerKind::Unreadable, false, true},
        {"error", true, AnswerKind::Unreadable, true, false},  // a refusal all the same, as the GUI reads it
        {"{\"a\":", true, AnswerKind::Unreadable, false, true},
        {SetOk, false, AnswerKind::Readable, false, false},
    };
    const NetworkConfig config = ConfigTexts(0, "10.1.2.4", "255.255.255.0", "10.1.2.1");
    for (const Case& c : cases) {
        FakeDevice device;
        device.answers["config.set"] = c.setAnswer;
        // Scripted for the cases that must not reboot as well; the list of requests tells whether
        // one was sent.
        device.answers["reboot"] = R"({"result":"ok"})";
        const SettingsWrite write = WriteSettings(device.Transport(), Device, config, c.reboot);
        EXPECT_EQ(write.answer, c.kind) << c.setAnswer;
        EXPECT_EQ(write.refused, c.refused) << c.setAnswer;
        EXPECT_EQ(write.rebootSent, c.rebootSent) << c.setAnswer;
        // Built with the formatter, so this test pins the number and order of requests; the
        // literal spelling of a write is pinned in the edit step test below.
        std::vector<std::string> expected = {FormatWriteRequest(0, "10.1.2.4", "255.255.255.0", "10.1.2.1")};
        if (c.rebootSent) {
            expected.push_back(RebootRequest);
            EXPECT_EQ(write.rebootAnswer, R"({"result":"ok"})");
        }
        EXPECT_EQ(device.Requests(), expected) << c.setAnswer;
    }
}

TEST(SettingsSequenceTest, TheEditStepSeesTheReadAndDecidesWhatIsWritten)
{
    FakeDevice device;
    device.answers["config.get"] = GoodRead;
    device.answers["config.set"] = SetOk;
    SettingsRead seen;
    const SettingsOutcome outcome = RunSettingsSequence(device.Transport(), Device, [&](const SettingsRead& read) {
        // Copied out, so the checks below do not depend on how long the reference stays valid.
        seen = read;
        // The device reported mode 0 and the addresses stay the same, so the mode 1 in the
        // expected write can only come from this return value.
        return std::optional<NetworkConfig>(ConfigTexts(1, "10.1.2.3", "255.255.255.0", "10.1.2.1"));
    });
    EXPECT_EQ(seen.answer, AnswerKind::Readable);
    EXPECT_EQ(seen.config.inet_ipmode, 0);
    EXPECT_STREQ(seen.config.inet_gateway, "10.1.2.1");
    EXPECT_EQ(outcome.read.answer, AnswerKind::Readable);
    // Has to hold before the next line looks inside the optional.
    ASSERT_TRUE(outcome.write.has_value());
    EXPECT_TRUE(outcome.write->rebootSent);
    // The write is spelled out instead of built with FormatWriteRequest, so a change in spacing,
    // field order, quoting or id fails here. The mode is a bare number, the addresses are strings.
    const std::vector<std::string> expected = {
        ReadSettingsRequest,
        R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":1, "inet_address":"10.1.2.3", "inet_netmask":"255.255.255.0", "inet_gateway":"10.1.2.1"}, "id": 8796})",
        RebootRequest,
    };
    EXPECT_EQ(device.Requests(), expected);
    for (const auto& request : device.requests)
        EXPECT_EQ(request.first, Device);
}

// An empty optional from the edit step ends the sequence after the read, with neither a write nor
// a reboot, whether the read gave settings or nothing.
TEST(SettingsSequenceTest, AStoppedEditWritesNothing)
{
    for (const char* readAnswer : {GoodRead, ""}) {
        FakeDevice device;
        device.answers["config.get"] = readAnswer;
        const SettingsOutcome outcome = RunSettingsSequence(
            device.Transport(), Device, [](const SettingsRead&) { return std::optional<NetworkConfig>(); });
        EXPECT_FALSE(outcome.write.has_value());
        EXPECT_EQ(device.Requests(), std::vector<std::string>{ReadSettingsRequest});
    }
}

TEST(SettingsSequenceTest, AFailedReadStillReachesTheEditStepWithZeros)
{
    // The GUI opens its dialog with 0.0.0.0 when nothing came back.
    FakeDevice device;
    // Shows that the callback ran; without it, the expectations inside the callback would go
    // unnoticed if it were never called.
    bool edited = false;
    RunSettingsSequence(device.Transport(), Device, [&](const SettingsRead& read) {
        edited = true;
        EXPECT_EQ(read.answer, AnswerKind::Empty);
        EXPECT_EQ(read.config.inet_ipmode, 0);
        EXPECT_EQ(NetworkValueOf(read.config.inet_address), 0u);
        return std::optional<NetworkConfig>();
    });
    EXPECT_TRUE(edited);
}

TEST(SettingsSequenceTest, RebootAloneAndModeNames)
{
    FakeDevice device;
    device.answers["reboot"] = "bye";
    EXPECT_EQ(SendReboot(device.Transport(), Device), "bye");
    EXPECT_EQ(device.Requests(), std::vector<std::string>{RebootRequest});
    EXPECT_STREQ(ModeName(0), "static");
    // Any mode other than 0 is named dhcp, negative and unknown numbers included.
    for (int mode : {1, 2, -1})
        EXPECT_STREQ(ModeName(mode), "dhcp") << mode;
}

TEST(SettingsSequenceTest, RebootAnswersAreAcceptedRefusedOrUnreadable)
{
    // What counts is which member the object has: "result" means accepted, even when its value is
    // null, and "error" means refused. An object with neither, or a text that is not an object, is
    // unreadable, while an empty text is a kind of its own.
    const std::pair<const char*, RebootAnswer> cases[] = {
        {"", RebootAnswer::None},
        {"{\"jsonrpc\":\"2.0\",\"result\":\"ok\",\"id\":1257}", RebootAnswer::Accepted},
        {"{\"result\":null}", RebootAnswer::Accepted},
        {"{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"refused\"},\"id\":1257}",
         RebootAnswer::Refused},
        {"{\"jsonrpc\":\"2.0\",\"id\":1257}", RebootAnswer::Unreadable},
        {"bye", RebootAnswer::Unreadable},
        {"[1,2]", RebootAnswer::Unreadable},
    };
    for (const auto& [answer, kind] : cases)
        EXPECT_EQ(ClassifyRebootAnswer(answer), kind) << answer;
}
