// What serve decides without a socket: the live list and its events, the
// settings a client sends, and the events each open stream gets.
#include "discovery/Ipv4Address.h"
#include "serve/DeviceList.h"
#include "serve/EventHub.h"
#include "serve/SettingsBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// An answer as the discovery would give it, heard by 10.1.2.1. The MAC address is zero but for its
// last byte, which tells the devices apart. Fields not set here are zero, so two calls with the
// same arguments give the same answer and count as unchanged.
DeviceInfo Device(uint8_t last, const char* ip)
{
    DeviceInfo device = {};
    device.macAddress[5] = last;
    device.ipAddress = NetworkValueOf(ip);
    device.version = 0x20016;
    device.localAddress = NetworkValueOf("10.1.2.1");
    return device;
}

// The verdicts passed to Heard; Shared also lists the MAC address of the other device at the
// address.
const ReachVerdict Direct{Reach::Direct, {}};
const ReachVerdict Shared{Reach::Shared, {0x2}};

// "appeared 10.1.2.3" for an event's kind and address.
std::string Event(const std::string& json)
{
    // Heard gives an empty string when there is nothing to tell.
    if (json.empty())
        return "";
    // Cuts one value out of the flat JSON text. The member has to be there, and its value must
    // hold no comma, brace or escaped quote, since the first of these ends it.
    const auto member = [&json](const char* name) {
        const std::size_t at = json.find(std::string("\"") + name + "\":") + std::strlen(name) + 3;
        // A quoted value starts one further on and is one shorter: with the closing quote at 14
        // the text starts at 6 and has 14 - 5 - 1 = 8 characters. The search starts after the
        // first character, so the opening quote does not end it.
        return json.substr(at + (json[at] == '"'), json.find_first_of(",\"}", at + 1) - at - (json[at] == '"'));
    };
    return member("event") + " " + member("ip") + " " + member("reach");
}

}  // namespace

TEST(ServeDeviceListTest, EachDeviceIsToldAsItAppearsChangesAndIsGone)
{
    // The first argument is the number of silent rounds after which a device is gone, here two.
    DeviceList list(2, 1252);
    EXPECT_EQ(Event(list.Heard(Device(1, "10.1.2.3"), Direct, false)), "appeared 10.1.2.3 direct");
    EXPECT_EQ(list.Heard(Device(1, "10.1.2.3"), Direct, false), "") << "heard again, unchanged";
    // Becoming shared is told at once, although the last argument is false: one other answer is
    // enough to know it.
    EXPECT_EQ(Event(list.Heard(Device(1, "10.1.2.3"), Shared, false)), "changed 10.1.2.3 shared");
    EXPECT_EQ(Event(list.Heard(Device(2, "10.1.2.4"), Direct, false)), "appeared 10.1.2.4 direct");
    // The last argument says that the round is whole. A verdict that is still the same gives no
    // event then either.
    EXPECT_EQ(list.Heard(Device(1, "10.1.2.3"), Shared, true), "");
    EXPECT_TRUE(list.EndRound().empty());
    // The next round: before the other device at its address answers again,
    // device 1 stays shared; once the round is whole, it is direct again.
    EXPECT_EQ(list.Heard(Device(1, "10.1.2.3"), Direct, false), "");
    EXPECT_EQ(Event(list.Heard(Device(1, "10.1.2.3"), Direct, true)), "changed 10.1.2.3 direct");
    // The first round without device 2, one short of the two that make it gone.
    EXPECT_TRUE(list.EndRound().empty());
    // Device 1 moved; device 2 has been silent for two rounds.
    EXPECT_EQ(Event(list.Heard(Device(1, "10.1.2.9"), Direct, true)), "changed 10.1.2.9 direct");
    const std::vector<std::string> gone = list.EndRound();
    // Without this check an empty result would be indexed below.
    ASSERT_EQ(gone.size(), 1u);
    // The event carries the last address and verdict known, as the device itself no longer
    // answers.
    EXPECT_EQ(Event(gone[0]), "gone 10.1.2.4 direct");
    EXPECT_NE(gone[0].find("\"present\":false"), std::string::npos);
    // Gone devices stay listed, in answer order, until a new search.
    const std::string json = list.Json();
    EXPECT_LT(json.find("10.1.2.9"), json.find("10.1.2.4"));
    EXPECT_EQ(Event(list.Heard(Device(2, "10.1.2.4"), Direct, false)), "appeared 10.1.2.4 direct") << "back";
    list.Clear();
    EXPECT_EQ(list.Json(), "[]");
    // Device 2 was present just before, so without the Clear this repeated answer would give no
    // event.
    EXPECT_EQ(Event(list.Heard(Device(2, "10.1.2.4"), Direct, false)), "appeared 10.1.2.4 direct");
}

TEST(ServeSettingsBodyTest, TheBodyIsReadAndCheckedAsSetChecksItsCommandLine)
{
    // Bad values are reported by field, and several can be reported at once, as with the mode
    // "auto" and the address "10.1.2". A body that is not one flat JSON object gets a single
    // problem under "settings" instead: a member given twice, text after the closing brace, an
    // object as a value, or nothing at all.
    const struct {
        const char* body;
        // Keyed by field name; an empty map marks a body that must be accepted.
        std::map<std::string, std::string> problems;
        const char* address;  // the change read, when good
        bool dhcp;
        // True when the body does not say, as in the first two rows. This value and dhcp are
        // compared for accepted bodies alone, so in rows with problems they have no effect.
        bool reboot;
    } cases[] = {
        {R"({"mode":"static","address":"10.1.2.3","netmask":"255.255.255.0","gateway":"10.1.2.1"})", {}, "10.1.2.3",
         false, true},
        {R"( {"mode":"static","address":"10.1.2.3"} )", {}, "10.1.2.3", false, true},
        {R"({"mode":"dhcp","reboot":false})", {}, nullptr, true, false},
        // Booleans only as JSON booleans: the text "false" is not one.
        {R"({"mode":"dhcp","reboot":"no"})", {{"reboot", "reboot is true or false, a JSON boolean without quotes."}},
         nullptr, true, true},
        {R"({"mode":"dhcp","reboot":"false"})",
         {{"reboot", "reboot is true or false, a JSON boolean without quotes."}}, nullptr, true, true},
        {R"({"mode":"dhcp","reboot":0})", {{"reboot", "reboot is true or false, a JSON boolean without quotes."}},
         nullptr, true, true},
        {R"({"mode":"DHCP","reboot":true})", {}, nullptr, true, true},
        // ... and texts only as JSON strings.
        {R"({"mode":dhcp})", {{"mode", "The mode is given as a JSON string, in double quotes."}}, nullptr, true, true},
        {R"({"mode":"static","address":10})",
         {{"address", "The address is given as a JSON string, in double quotes."}}, nullptr, false, true},
        {R"({"mode":"static","address":"10.1.2.0","netmask":"255.255.255.0"})",
         {{"settings", "The address 10.1.2.0 is the network address of the subnet 10.1.2.0/24."}}, nullptr, false, true},
        {R"({"mode":"static","address":"10.1.2.3","netmask":"255.255.255.0","gateway":"10.9.9.9"})",
         {{"settings", "The gateway 10.9.9.9 is not inside the subnet 10.1.2.0/24."}}, nullptr, false, true},
        {R"({"mode":"static","address":"10.1.2.3","gateway":"10.1.2"})",
         {{"gateway", "The gateway '10.1.2' is not a dotted-decimal IPv4 address (10.1.2.3)."}}, nullptr, false, true},
        {R"({"mode":"static"})", {{"address", "Static settings need an address."}}, nullptr, false, true},
        {R"({"mode":"auto","address":"10.1.2"})",
         {{"mode", "The mode 'auto' is neither dhcp nor static."},
          {"address", "The address '10.1.2' is not a dotted-decimal IPv4 address (10.1.2.3)."}},
         nullptr, false, true},
        {R"({"address":"10.1.2.3"})", {{"mode", "The mode is missing; it is dhcp or static."}}, nullptr, false, true},
        {R"({"mode":"dhcp","mode":"dhcp"})",
         {{"settings", "The settings are not a JSON object of mode, address, netmask, gateway and reboot."}}, nullptr,
         false, true},
        {R"({"mode":"dhcp"} x)",
         {{"settings", "The settings are not a JSON object of mode, address, netmask, gateway and reboot."}}, nullptr,
         false, true},
        {R"({"mode":{"is":"dhcp"}})",
         {{"settings", "The settings are not a JSON object of mode, address, netmask, gateway and reboot."}}, nullptr,
         false, true},
        {"", {{"settings", "The settings are not a JSON object of mode, address, netmask, gateway and reboot."}},
         nullptr, false, true},
    };
    for (const auto& c : cases) {
        const SettingsBody body = ReadSettingsBody(c.body);
        // In a map the order in which the problems were found does not matter to the comparison.
        const std::map<std::string, std::string> problems(body.problems.begin(), body.problems.end());
        EXPECT_EQ(problems, c.problems) << c.body;
        // What was read from a refused body is not a change to rely on, so the rest is skipped.
        if (!c.problems.empty())
            continue;
        EXPECT_EQ(body.change.dhcp, c.dhcp) << c.body;
        EXPECT_EQ(body.reboot, c.reboot) << c.body;
        // The dhcp rows have no address to compare.
        if (c.address) {
            EXPECT_EQ(body.change.address, NetworkValueOf(c.address)) << c.body;
        }
    }
    // A sentence may quote what the client sent, so its quotes have to be escaped to keep the JSON
    // whole.
    EXPECT_EQ(ProblemsJson({{"address", "A \"quoted\" one."}}), R"({"problems":{"address":"A \"quoted\" one."}})");
}

TEST(ServeEventHubTest, EachStreamGetsTheEventsAfterItSubscribedUntilItIsReleased)
{
    EventHub hub;
    // Declared before the subscriptions and so destroyed after them: the callbacks hold references
    // to these vectors.
    std::vector<std::string> first, second;
    // What Subscribe returns keeps the stream subscribed and has to be held for as long as events
    // are wanted.
    auto one = hub.Subscribe([&first](const std::string& text) { first.push_back(text); });
    hub.Publish("device", R"({"ip":"10.1.2.3"})");
    // The second stream subscribes after the device event, which is not sent to it later: its
    // texts begin with search 1.
    auto two = hub.Subscribe([&second](const std::string& text) { second.push_back(text); });
    hub.Publish("search", R"({"search":1})");
    // Releasing the subscription ends the first stream's events, so search 2 reaches the second
    // alone.
    one.reset();
    hub.Publish("search", R"({"search":2})");
    // The server-sent events form: a line with the event's name, a line with its data, and an
    // empty line that ends the event. Without that empty line a browser would not deliver it.
    EXPECT_EQ(first, (std::vector<std::string>{"event: device\ndata: {\"ip\":\"10.1.2.3\"}\n\n",
                                               "event: search\ndata: {\"search\":1}\n\n"}));
    EXPECT_EQ(second, (std::vector<std::string>{"event: search\ndata: {\"search\":1}\n\n",
                                                "event: search\ndata: {\"search\":2}\n\n"}));
}
