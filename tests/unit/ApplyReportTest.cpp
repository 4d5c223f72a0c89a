/*
 * Checks how the rows of an apply run are turned into text and into an exit status. One fixed set
 * of rows goes through FormatReport twice, as a table and as JSON, and is compared byte for byte,
 * so a change of spacing, key order or null handling fails here. A second test walks a list of
 * outcomes and checks the name of each one and the status that ApplyStatus derives from it, with
 * and without a requested reboot.
 */
#include "engine/ApplyReport.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so pass only well-formed dotted addresses; a typo
// would be undefined behaviour, not a test failure.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

// The rows differ in what they leave out: the first has both addresses and both configurations,
// the second has neither, and the third has addresses without configurations. Mode 1 must print as
// dhcp and mode 0 as static.
const std::vector<ReportRow> Rows = {
    {"00-1A-2B-3C-4D-01", Ip("10.1.2.3"), Ip("10.1.2.50"), Outcome::Verified, "Answered from 10.1.2.50 after its reboot.",
     NetworkConfigOf(1, Ip("10.1.2.3"), Ip("255.255.255.0"), Ip("10.1.2.1")),
     NetworkConfigOf(0, Ip("10.1.2.50"), Ip("255.255.0.0"), 0)},
    {"00-1A-2B-3C-4D-02", std::nullopt, std::nullopt, Outcome::NotFound, "Say \"no\".", std::nullopt, std::nullopt},
    {"00-1A-2B-3C-4D-03", Ip("10.1.2.4"), Ip("10.1.2.4"), Outcome::NotConfigurable, "Too old.", std::nullopt,
     std::nullopt},
};

}  // namespace

TEST(ApplyReportTest, TableAndJson)
{
    // Columns are padded to their longest possible content plus two spaces: a MAC address takes 17
    // + 2, an IP address 15 + 2, and not-configurable sets the outcome column at 16 + 2. A missing
    // address prints as a dash, and quotes in the detail stay unescaped.
    EXPECT_EQ(FormatReport(Rows, OutputFormat::Table),
              "MAC address        IP before        IP after         Outcome           Detail\n"
              "00-1A-2B-3C-4D-01  10.1.2.3         10.1.2.50        verified          Answered from 10.1.2.50 after its reboot.\n"
              "00-1A-2B-3C-4D-02  -                -                not-found         Say \"no\".\n"
              "00-1A-2B-3C-4D-03  10.1.2.4         10.1.2.4         not-configurable  Too old.\n");
    EXPECT_EQ(FormatReport(Rows, OutputFormat::Json),
              "[\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-01\",\"ip_before\":\"10.1.2.3\",\"ip_after\":\"10.1.2.50\","
              "\"outcome\":\"verified\",\"detail\":\"Answered from 10.1.2.50 after its reboot.\","
              "\"before\":{\"mode\":\"dhcp\",\"address\":\"10.1.2.3\",\"netmask\":\"255.255.255.0\","
              "\"gateway\":\"10.1.2.1\"},"
              "\"after\":{\"mode\":\"static\",\"address\":\"10.1.2.50\",\"netmask\":\"255.255.0.0\","
              "\"gateway\":\"0.0.0.0\"}},\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-02\",\"ip_before\":null,\"ip_after\":null,"
              "\"outcome\":\"not-found\",\"detail\":\"Say \\\"no\\\".\",\"before\":null,\"after\":null},\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-03\",\"ip_before\":\"10.1.2.4\",\"ip_after\":\"10.1.2.4\","
              "\"outcome\":\"not-configurable\",\"detail\":\"Too old.\",\"before\":null,\"after\":null}\n"
              "]\n");
}

TEST(ApplyReportTest, EveryOutcomeHasItsNameAndStatus)
{
    struct Case {
        Outcome outcome;
        const char* name;
        ExitStatus status;          // of a plan whose one row ends so
        ExitStatus withoutReboot;   // the same with --no-reboot
    };
    const ExitStatus done = ExitStatus::Done, notDone = ExitStatus::PlanNotDone;
    const Case cases[] = {
        {Outcome::NotFound, "not-found", notDone, notDone},
        {Outcome::NotConfigurable, "not-configurable", notDone, notDone},
        {Outcome::Unreachable, "unreachable", notDone, notDone},
        {Outcome::Unreadable, "unreadable", notDone, notDone},
        {Outcome::Refused, "refused", notDone, notDone},
        // Written, but its restart was not seen: done only when no reboot was asked for.
        {Outcome::Applied, "applied", notDone, done},
        {Outcome::Verified, "verified", done, done},
        {Outcome::Reverted, "reverted", notDone, notDone},
        {Outcome::Lost, "lost", notDone, notDone},
        {Outcome::Unchanged, "unchanged", done, done},
        {Outcome::NotStarted, "not-started", notDone, notDone},
        {Outcome::NotInPlan, "not-in-plan", done, done},
        {Outcome::WouldApply, "would-apply", done, done},
        {Outcome::AddressInUse, "address-in-use", notDone, notDone},
        // Written, but no reboot went out although one was asked for: never done.
        {Outcome::WrittenNotRebooted, "written-not-rebooted", notDone, notDone},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(OutcomeName(c.outcome), c.name);
        ReportRow row;
        row.outcome = c.outcome;
        // The second argument says whether a reboot was asked for; of the outcomes listed, Applied
        // alone changes its status with it.
        EXPECT_EQ(ApplyStatus({row}, true), c.status) << c.name;
        EXPECT_EQ(ApplyStatus({row}, false), c.withoutReboot) << c.name;
        // One row that did not end as asked makes the whole plan not done.
        ReportRow lost;
        lost.outcome = Outcome::Lost;
        EXPECT_EQ(ApplyStatus({row, lost}, true), ExitStatus::PlanNotDone) << c.name;
    }
    // An empty report is still a valid JSON array, without the line break that follows the bracket
    // when there are rows.
    EXPECT_EQ(FormatReport({}, OutputFormat::Json), "[]\n");
}
