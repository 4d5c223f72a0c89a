// What sondar-cli prints for --help and --version.
#include "cli/UsageText.h"

#include "res/Version.h"

#include <gtest/gtest.h>

#include <string>

TEST(UsageTextTest, HelpAndVersion)
{
    // Command::None stands for the general help; the other commands have a usage text of their
    // own.
    for (Command command : {Command::None, Command::Find, Command::Get, Command::Set, Command::Reboot, Command::Apply,
                            Command::Serve, Command::Cleanup}) {
        const std::string usage = UsageText(command);
        EXPECT_EQ(usage.compare(0, 18, "Usage: sondar-cli "), 0) << usage;
        EXPECT_EQ(usage.back(), '\n');
    }
    // These fragments pin the timeouts, ranges and defaults as the user reads them, so a changed
    // default has to be changed here as well.
    EXPECT_NE(UsageText(Command::Get).find("10 s to connect and 5 s for the answer"), std::string::npos);
    EXPECT_NE(UsageText(Command::Apply).find("1 to 64 (default 8)"), std::string::npos);
    EXPECT_NE(UsageText(Command::Apply).find("reboot (default 30)"), std::string::npos);
    EXPECT_NE(UsageText(Command::Get).find("devices read at once, 1 to 64 (default 8)"), std::string::npos);
    // The line breaks and spaces around the entry pin its indent, its column and that nothing
    // follows it.
    EXPECT_NE(UsageText(Command::None).find("\n  cleanup            take back what a killed run left on this host\n"),
              std::string::npos);
    // The 26 characters include the line break, so the usage line of cleanup shows no arguments or
    // options.
    EXPECT_EQ(UsageText(Command::Cleanup).compare(0, 26, "Usage: sondar-cli cleanup\n"), 0);
    // The four numbers of the version record, so that a new release needs no change here.
    const std::string numbers[] = {std::to_string(SONDAR_VERSION_MAJOR), std::to_string(SONDAR_VERSION_MINOR),
                                   std::to_string(SONDAR_VERSION_PATCH), std::to_string(SONDAR_VERSION_BUILD)};
    EXPECT_EQ(VersionLine(),
              "sondar-cli " + numbers[0] + "." + numbers[1] + "." + numbers[2] + "." + numbers[3] + "\n");
}
