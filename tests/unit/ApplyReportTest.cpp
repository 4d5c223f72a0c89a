#include "cli/ApplyReport.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

namespace {

uint32_t Ip(const char* text) { return *ParseDottedText(text); }

const std::vector<ReportRow> Rows = {
    {"00-1A-2B-3C-4D-01", Ip("10.1.2.3"), Ip("10.1.2.50"), Outcome::Verified, "Answered from 10.1.2.50 after its reboot."},
    {"00-1A-2B-3C-4D-02", std::nullopt, std::nullopt, Outcome::NotFound, "Say \"no\"."},
    {"00-1A-2B-3C-4D-03", Ip("10.1.2.4"), Ip("10.1.2.4"), Outcome::NotConfigurable, "Too old."},
};

}  // namespace

TEST(ApplyReportTest, TableAndJson)
{
    EXPECT_EQ(FormatReport(Rows, OutputFormat::Table),
              "MAC address        IP before        IP after         Outcome           Detail\n"
              "00-1A-2B-3C-4D-01  10.1.2.3         10.1.2.50        verified          Answered from 10.1.2.50 after its reboot.\n"
              "00-1A-2B-3C-4D-02  -                -                not-found         Say \"no\".\n"
              "00-1A-2B-3C-4D-03  10.1.2.4         10.1.2.4         not-configurable  Too old.\n");
    EXPECT_EQ(FormatReport(Rows, OutputFormat::Json),
              "[\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-01\",\"ip_before\":\"10.1.2.3\",\"ip_after\":\"10.1.2.50\","
              "\"outcome\":\"verified\",\"detail\":\"Answered from 10.1.2.50 after its reboot.\"},\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-02\",\"ip_before\":null,\"ip_after\":null,"
              "\"outcome\":\"not-found\",\"detail\":\"Say \\\"no\\\".\"},\n"
              "  {\"mac\":\"00-1A-2B-3C-4D-03\",\"ip_before\":\"10.1.2.4\",\"ip_after\":\"10.1.2.4\","
              "\"outcome\":\"not-configurable\",\"detail\":\"Too old.\"}\n"
              "]\n");
}

TEST(ApplyReportTest, EveryOutcomeHasItsNameAndStatus)
{
    struct Case {
        Outcome outcome;
        const char* name;
        ExitStatus status;  // of a plan whose one row ends so
    };
    const Case cases[] = {
        {Outcome::NotFound, "not-found", ExitStatus::PlanNotDone},
        {Outcome::NotConfigurable, "not-configurable", ExitStatus::PlanNotDone},
        {Outcome::Unreachable, "unreachable", ExitStatus::PlanNotDone},
        {Outcome::Unreadable, "unreadable", ExitStatus::PlanNotDone},
        {Outcome::Refused, "refused", ExitStatus::PlanNotDone},
        {Outcome::Applied, "applied", ExitStatus::Done},
        {Outcome::Verified, "verified", ExitStatus::Done},
        {Outcome::Lost, "lost", ExitStatus::PlanNotDone},
        {Outcome::NotInPlan, "not-in-plan", ExitStatus::Done},
        {Outcome::WouldApply, "would-apply", ExitStatus::Done},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(OutcomeName(c.outcome), c.name);
        ReportRow row;
        row.outcome = c.outcome;
        EXPECT_EQ(ApplyStatus({row}), c.status) << c.name;
        // One row that did not end as asked makes the whole plan not done.
        ReportRow lost;
        lost.outcome = Outcome::Lost;
        EXPECT_EQ(ApplyStatus({row, lost}), ExitStatus::PlanNotDone) << c.name;
    }
    EXPECT_EQ(FormatReport({}, OutputFormat::Json), "[]\n");
}
