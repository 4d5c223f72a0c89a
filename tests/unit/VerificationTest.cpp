/*
 * Checks the verdict on a device that was given new settings and rebooted. Each table row pairs a
 * planned change with the events observed afterwards; VerificationOutcome turns them into an
 * outcome, the address the device has now and a sentence for the user. The events are built in
 * memory, so no device is needed. The sentences are compared in full, so they also pin how
 * addresses, differences and the waiting time are worded.
 */
#include "engine/Verification.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

namespace {

// Only for valid dotted literals, as the result is dereferenced unchecked.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

// A planned static change; its netmask and gateway match the defaults of Settings, so a row
// differs only where it says so.
SettingsChange Static(const char* address)
{
    SettingsChange change;
    change.address = Ip(address);
    change.netmask = Ip("255.255.255.0");
    change.gateway = Ip("10.1.2.1");
    return change;
}

// The addresses stay unset, as a plan for dhcp does not name them.
SettingsChange Dhcp()
{
    SettingsChange change;
    change.dhcp = true;
    return change;
}

// Settings as read back from a device; mode 0 is static and 1 is dhcp.
NetworkConfig Settings(int mode, const char* address, const char* gateway = "10.1.2.1")
{
    return NetworkConfigOf(mode, Ip(address), Ip("255.255.255.0"), Ip(gateway));
}

}  // namespace

// Each outcome from what the verification saw of a device after its reboot answer.
TEST(VerificationTest, TheOutcomeOfARowFromItsObservedEvents)
{
    // The third address is neither planned nor old, as one handed out by DHCP may be.
    const std::optional<uint32_t> planned = Ip("10.1.2.50"), old = Ip("10.1.2.10"), other = Ip("10.1.2.77");
    // A restart must be seen before settings count as confirmed: without it the outcome is
    // Applied, even though the device answers. After a restart, no answer at the expected address
    // gives Lost, and settings that differ from the plan give Reverted. For a dhcp change any
    // address will do and the mode decides. In the row that answered only before it went away, the
    // old address is among the events, yet ipAfter stays empty: that answer says nothing about the
    // time after the restart.
    const struct {
        const char* what;
        SettingsChange change;
        RestartEvents events;  // but readFailure, which comes from the two below
        ExitStatus readStatus;  // Done: no read-back failure
        const char* readFailure;
        Outcome outcome;
        std::optional<uint32_t> ipAfter;
        std::string detail;
    } cases[] = {
        {"away, back as planned, read back as planned", Static("10.1.2.50"),
         {true, planned, std::nullopt, planned, Settings(0, "10.1.2.50"), std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Verified, planned,
         "Answered from 10.1.2.50 after its restart with the planned settings."},
        {"away, back, but another gateway", Static("10.1.2.50"),
         {true, planned, std::nullopt, planned, Settings(0, "10.1.2.50", "10.1.2.9"), std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Reverted, planned,
         "Answered from 10.1.2.50 after its restart, but with gateway 10.1.2.9 instead of 10.1.2.1."},
        {"dhcp: back from anywhere in dhcp mode", Dhcp(),
         {true, other, std::nullopt, other, Settings(1, "10.1.2.77"), std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Verified, other,
         "Answered from 10.1.2.77 after its restart with the planned settings."},
        {"dhcp: back with its old static settings", Dhcp(),
         {true, old, std::nullopt, old, Settings(0, "10.1.2.10"), std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Reverted, old,
         "Answered from 10.1.2.10 after its restart, but with mode static instead of dhcp."},
        {"answered only before it went away", Static("10.1.2.10"),
         {true, std::nullopt, std::nullopt, old, std::nullopt, std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Lost, std::nullopt,
         "Did not answer from 10.1.2.10 within 5 s of the reboots."},
        {"back, but at another address", Static("10.1.2.50"),
         {true, std::nullopt, old, old, std::nullopt, std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Lost, old,
         "Answered from 10.1.2.10, not from 10.1.2.50, within 5 s of the reboots."},
        {"dhcp: never back", Dhcp(), {true, std::nullopt, std::nullopt, old, std::nullopt, std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Lost, std::nullopt, "Did not answer the discovery again within 5 s of the reboots."},
        {"never seen away", Static("10.1.2.10"), {false, std::nullopt, std::nullopt, old, std::nullopt, std::nullopt}, ExitStatus::Done, nullptr,
         Outcome::Applied, old,
         "It answered throughout the 5 s of the verification: its restart was not seen, so its settings are not "
         "confirmed."},
        {"back, but the read-back failed", Static("10.1.2.50"),
         {true, planned, std::nullopt, planned, std::nullopt, std::nullopt}, ExitStatus::NoAnswer,
         "The device 10.1.2.50 did not answer within 1 s.", Outcome::Unreachable, planned,
         "Answered from 10.1.2.50 after its restart, but its settings could not be read back: The device "
         "10.1.2.50 did not answer within 1 s."},
        {"back, but the read-back is no settings", Static("10.1.2.50"),
         {true, planned, std::nullopt, planned, std::nullopt, std::nullopt}, ExitStatus::NotSettings,
         "The device 10.1.2.50 did not answer config.get with readable settings.", Outcome::Unreadable, planned,
         "Answered from 10.1.2.50 after its restart, but its settings could not be read back: The device "
         "10.1.2.50 did not answer config.get with readable settings."},
    };
    for (const auto& c : cases) {
        // The table is const, so the failure is added to a copy.
        RestartEvents events = c.events;
        // Rows marked Done have a null readFailure text, so a Failure is built only for the
        // others. Its status selects the outcome: NoAnswer leads to Unreachable, NotSettings to
        // Unreadable, and its text ends the detail.
        if (c.readStatus != ExitStatus::Done)
            events.readFailure = Failure{c.readStatus, c.readFailure};
        // 5000 is the waiting time in milliseconds, which the details show as 5 s.
        const VerifiedRow row = VerificationOutcome(c.change, events, 5000);
        EXPECT_EQ(row.outcome, c.outcome) << c.what;
        EXPECT_EQ(row.ipAfter, c.ipAfter) << c.what;
        EXPECT_EQ(row.detail, c.detail) << c.what;
    }
}
