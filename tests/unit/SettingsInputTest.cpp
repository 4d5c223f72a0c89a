// The one reader of a settings change behind set's options, a plan row and
// serve's settings body: what each front end's texts become, and every
// problem with the value it concerns.
#include "engine/SettingsInput.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Text = std::optional<std::string>;
// A value that was not given at all, as opposed to one given as an empty text.
const Text None;

// A null text gives no value, so nullptr in a row means that the change must hold nothing for that
// field.
std::optional<uint32_t> Ip(const char* text)
{
    return text ? ParseDottedText(text) : std::nullopt;
}

// The quotes keep an empty text, shown as '', apart from one not given, shown as a dash.
std::string Shown(const Text& text) { return text ? "'" + *text + "'" : "-"; }

}  // namespace

TEST(SettingsInputTest, GoodChangesBecomeTheirValues)
{
    const struct {
        SettingsInput input;
        bool dhcp;
        const char* address;
        const char* netmask;
        const char* gateway;
    } cases[] = {
        {{"dhcp", None, None, None, false}, true, nullptr, nullptr, nullptr},
        {{"DHCP", None, None, None, true}, true, nullptr, nullptr, nullptr},
        {{"Static", "10.1.2.3", "255.255.255.0", "10.1.2.1", true}, false, "10.1.2.3", "255.255.255.0", "10.1.2.1"},
        {{"static", "10.1.2.3", "255.255.0.0", "0.0.0.0", true}, false, "10.1.2.3", "255.255.0.0", "0.0.0.0"},
        // Outside a plan what is left out is the device's own, checked once read.
        {{"static", "10.1.2.3", None, None, false}, false, "10.1.2.3", nullptr, nullptr},
        {{"static", "10.5.0.9", None, "10.1.2.1", false}, false, "10.5.0.9", nullptr, "10.1.2.1"},
        {{"static", "10.1.2.3", "255.255.255.0", None, false}, false, "10.1.2.3", "255.255.255.0", nullptr},
    };
    for (const auto& c : cases) {
        const SettingsChangeRead read = ReadSettingsChange(c.input);
        const std::string shown = Shown(c.input.mode) + " " + Shown(c.input.address);
        // The message is built when the expectation fails and not otherwise, so front() is not
        // called on the empty list of a good row.
        EXPECT_TRUE(read.problems.empty()) << shown << ": " << read.problems.front().sentence;
        EXPECT_EQ(read.change.dhcp, c.dhcp) << shown;
        // Optionals are compared, so a field without a value differs from one that is 0.0.0.0.
        EXPECT_EQ(read.change.address, Ip(c.address)) << shown;
        EXPECT_EQ(read.change.netmask, Ip(c.netmask)) << shown;
        EXPECT_EQ(read.change.gateway, Ip(c.gateway)) << shown;
    }
}

TEST(SettingsInputTest, EachProblemIsOneSentenceAboutOneValue)
{
    using F = SettingsField;
    const struct {
        SettingsInput input;
        std::vector<SettingsProblem> problems;
    } cases[] = {
        {{None, None, None, None, false}, {{F::Mode, "The mode is missing; it is dhcp or static."}}},
        {{"", None, None, None, true}, {{F::Mode, "The mode is missing; it is dhcp or static."}}},
        {{"auto", None, None, None, false}, {{F::Mode, "The mode 'auto' is neither dhcp nor static."}}},
        {{"st\natic", None, None, None, false}, {{F::Mode, "The mode 'st\\x0aatic' is neither dhcp nor static."}}},
        // With no known mode the addresses are read all the same.
        {{"auto", "10.1.2", None, None, false},
         {{F::Mode, "The mode 'auto' is neither dhcp nor static."},
          {F::Address, "The address '10.1.2' is not a dotted-decimal IPv4 address (10.1.2.3)."}}},
        {{"dhcp", None, "255.255.255.0", None, false},
         {{F::Settings, "The dhcp mode takes no address, netmask or gateway: the device keeps its own."}}},
        {{"dhcp", "bad", None, None, true},
         {{F::Settings, "The dhcp mode takes no address, netmask or gateway: the device keeps its own."}}},
        {{"static", None, None, None, false}, {{F::Address, "Static settings need an address."}}},
        {{"static", None, "255.255.255.0", "10.1.2.1", false}, {{F::Address, "Static settings need an address."}}},
        // A plan row names all three.
        {{"static", "10.1.2.3", "255.255.255.0", None, true},
         {{F::Gateway, "A static row needs an address, a netmask and a gateway (0.0.0.0 for none); the gateway is "
                       "empty."}}},
        {{"static", None, "255.255.255.0", "0.0.0.0", true},
         {{F::Address, "A static row needs an address, a netmask and a gateway (0.0.0.0 for none); the address is "
                       "empty."}}},
        {{"static", "010.1.2.3", "255.255.0", "gw", false},
         {{F::Address, "The address '010.1.2.3' is not a dotted-decimal IPv4 address (10.1.2.3)."},
          {F::Netmask, "The netmask '255.255.0' is not a dotted-decimal IPv4 address (10.1.2.3)."},
          {F::Gateway, "The gateway 'gw' is not a dotted-decimal IPv4 address (10.1.2.3)."}}},
        // A zero byte does not cut an address short.
        {{"static", std::string("10.1.2.3\0" "9", 10), "255.255.255.0", "0.0.0.0", true},
         {{F::Address, "The address '10.1.2.3\\x009' is not a dotted-decimal IPv4 address (10.1.2.3)."}}},
        // The values together, once the netmask is known: a netmask that is
        // no netmask is its own problem, the rest concern the values together.
        {{"static", "10.1.2.3", "255.0.255.0", None, false},
         {{F::Netmask, "The netmask 255.0.255.0 is not contiguous."}}},
        {{"static", "10.1.2.0", "255.255.255.0", None, false},
         {{F::Settings, "The address 10.1.2.0 is the network address of the subnet 10.1.2.0/24."}}},
        {{"static", "10.1.2.3", "255.255.255.0", "10.1.3.1", true},
         {{F::Settings, "The gateway 10.1.3.1 is not inside the subnet 10.1.2.0/24."}}},
        // ... and not while one of them cannot be read.
        {{"static", "10.1.2.0", "255.255.255.0", "10.1.2", false},
         {{F::Gateway, "The gateway '10.1.2' is not a dotted-decimal IPv4 address (10.1.2.3)."}}},
    };
    for (const auto& c : cases) {
        const SettingsChangeRead read = ReadSettingsChange(c.input);
        // Turned into pairs of strings, which compare without an operator for SettingsProblem and
        // print readably when they differ. The order counts, so a problem reported too early or
        // too late fails as well.
        std::vector<std::pair<std::string, std::string>> got, wanted;
        for (const SettingsProblem& problem : read.problems)
            got.emplace_back(SettingsFieldName(problem.field), problem.sentence);
        for (const SettingsProblem& problem : c.problems)
            wanted.emplace_back(SettingsFieldName(problem.field), problem.sentence);
        EXPECT_EQ(got, wanted) << Shown(c.input.mode) << " " << Shown(c.input.address);
    }
}
