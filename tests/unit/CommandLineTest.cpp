/*
 * Checks how command-line words become a CommandLine or a one-sentence error, without running a
 * command. Most tests write the line as one string, which Args splits and Parse hands to
 * ParseCommandLine; Good also expects that no error came back. Accepted lines are checked field by
 * field, defaults included, and rejected ones by their exact message. One test goes further and
 * feeds a parsed change through FillSettings and RunSettingsSequence with a fake transport, to
 * show that a refused value stops the write.
 */
#include "cli/CommandLine.h"

#include "config/JsonRpcExchange.h"
#include "config/SettingsSequence.h"
#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at white space and knows no quoting, so it cannot produce an empty argument or one with a
// space or line break in it. Tests that need such an argument call ParseCommandLine with a list of
// their own.
std::vector<std::string> Args(const std::string& line)
{
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    return args;
}

ParsedCommandLine Parse(const std::string& line) { return ParseCommandLine(Args(line)); }

// A parse error is reported but does not stop the test, so the caller goes on with whatever the
// line holds; the checks that follow may then fail as a consequence. Look at the first failure,
// which shows the error text and the line.
CommandLine Good(const std::string& line)
{
    const ParsedCommandLine parsed = Parse(line);
    EXPECT_EQ(parsed.error, "") << line;
    return parsed.line;
}

// Dereferences the parse result unchecked, so the text must be a valid address.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

}  // namespace

TEST(CommandLineTest, FindOptions)
{
    // The bare command fixes the defaults. Times are kept in milliseconds although the user gives
    // seconds.
    const CommandLine defaults = Good("find");
    EXPECT_EQ(defaults.command, Command::Find);
    EXPECT_EQ(defaults.waitMs, 3000u);
    EXPECT_EQ(defaults.format, OutputFormat::Table);
    EXPECT_TRUE(defaults.localAddresses.empty());
    EXPECT_FALSE(defaults.watch);
    // Zero stands for no interval given; since the parser refuses --every 0, a user cannot enter
    // this value.
    EXPECT_EQ(defaults.everyMs, 0u);
    EXPECT_EQ(defaults.codePage, 1252u);
    EXPECT_EQ(Good("find --watch --every 2.5").everyMs, 2500u);

    // Values are given both as the next word and after an equals sign, and both forms must mean
    // the same. --local may be repeated and collects its addresses in the order given, unlike
    // --wait, where a second use is an error.
    const CommandLine line =
        Good("find --wait 0.5 --format csv --local 10.0.0.1 --local=10.0.1.1 --watch --codepage 866");
    EXPECT_EQ(line.waitMs, 500u);
    EXPECT_EQ(line.format, OutputFormat::Csv);
    EXPECT_EQ(line.localAddresses, (std::vector<uint32_t>{Ip("10.0.0.1"), Ip("10.0.1.1")}));
    EXPECT_TRUE(line.watch);
    EXPECT_EQ(line.codePage, 866u);
    EXPECT_EQ(Good("find --format=json").format, OutputFormat::Json);
}

TEST(CommandLineTest, GetSetAndReboot)
{
    const CommandLine get = Good("get 00-1A-2B-3C-4D-01 --format json --timeout 1.5 --wait 2");
    EXPECT_EQ(get.command, Command::Get);
    // The test must stop here if the list is empty, because the next line reads its first element.
    ASSERT_EQ(get.devices.size(), 1u);
    // With value_or, a missing MAC address compares as 0 and fails the check in the normal way
    // instead of reading an empty optional.
    EXPECT_EQ(get.devices[0].macAddress.value_or(0), 0x001A2B3C4D01u);
    EXPECT_FALSE(get.all);
    EXPECT_EQ(get.format, OutputFormat::Json);
    // The single --timeout option sets both the connect limit and the answer limit: 1.5 seconds
    // gives 1500 in each.
    EXPECT_EQ(get.connectLimitMs, 1500u);
    EXPECT_EQ(get.answerLimitMs, 1500u);
    EXPECT_EQ(get.waitMs, 2000u);

    const CommandLine byDefault = Good("reboot 10.1.2.3");
    EXPECT_EQ(byDefault.command, Command::Reboot);
    // Without --timeout each limit keeps its own constant from the exchange code, so the two need
    // not be equal.
    EXPECT_EQ(byDefault.connectLimitMs, ConnectLimitMs);
    EXPECT_EQ(byDefault.answerLimitMs, AnswerLimitMs);
    EXPECT_FALSE(byDefault.noDiscovery);
    // Options may stand before the DEVICE as well as after it.
    EXPECT_TRUE(Good("get --no-discovery 10.1.2.3").noDiscovery);

    const CommandLine dhcp = Good("set 10.1.2.3 --dhcp --no-reboot");
    EXPECT_TRUE(dhcp.change.dhcp);
    EXPECT_TRUE(dhcp.noReboot);
    EXPECT_EQ(dhcp.format, OutputFormat::Table);
    EXPECT_EQ(Good("set 10.1.2.3 --dhcp --format json").format, OutputFormat::Json);
    // These are optionals, so this checks that nothing was given, not that the values are zero.
    // The distinction matters because an empty field is later filled from the device.
    EXPECT_FALSE(dhcp.change.address || dhcp.change.netmask || dhcp.change.gateway);

    const CommandLine prefix = Good("set 10.1.2.3 --static 10.1.2.9/23 --gateway 10.1.3.1");
    EXPECT_FALSE(prefix.change.dhcp);
    EXPECT_EQ(prefix.change.address, Ip("10.1.2.9"));
    EXPECT_EQ(prefix.change.netmask, Ip("255.255.254.0"));
    EXPECT_EQ(prefix.change.gateway, Ip("10.1.3.1"));
    EXPECT_FALSE(prefix.noReboot);

    // An address alone is a complete command: the parser leaves netmask and gateway empty and
    // cannot yet check the address against a subnet. That check has to wait until the device has
    // been read.
    const CommandLine partial = Good("set 10.1.2.3 --static 10.1.2.9");
    EXPECT_EQ(partial.change.address, Ip("10.1.2.9"));
    EXPECT_FALSE(partial.change.netmask || partial.change.gateway);
    EXPECT_EQ(Good("set 10.1.2.3 --static 10.1.2.9 --netmask 255.255.0.0").change.netmask, Ip("255.255.0.0"));
    EXPECT_EQ(Good("set 10.1.2.3 --static 10.1.2.9 --gateway 0.0.0.0").change.gateway, Ip("0.0.0.0"));
}

TEST(CommandLineTest, ApplyOptions)
{
    const CommandLine defaults = Good("apply site.csv");
    EXPECT_EQ(defaults.command, Command::Apply);
    EXPECT_EQ(defaults.plan, "site.csv");
    EXPECT_FALSE(defaults.dryRun || defaults.noReboot);
    EXPECT_EQ(defaults.parallel, 8u);
    EXPECT_EQ(defaults.waitMs, 3000u);
    EXPECT_EQ(defaults.verifyWaitMs, 30000u);
    EXPECT_EQ(defaults.format, OutputFormat::Table);

    // A lone dash is taken as the plan, not as an option, even right after --dry-run, which takes
    // no value. 64 is the highest parallel count accepted.
    const CommandLine line = Good("apply --dry-run - --parallel 64 --wait 1 --verify-wait 2.5 --format json "
                                  "--local 10.0.0.1 --timeout 4");
    EXPECT_EQ(line.plan, "-");
    EXPECT_TRUE(line.dryRun);
    EXPECT_EQ(line.parallel, 64u);
    EXPECT_EQ(line.waitMs, 1000u);
    EXPECT_EQ(line.verifyWaitMs, 2500u);
    EXPECT_EQ(line.format, OutputFormat::Json);
    EXPECT_EQ(line.localAddresses, std::vector<uint32_t>{Ip("10.0.0.1")});
    EXPECT_EQ(line.connectLimitMs, 4000u);
    EXPECT_TRUE(Good("apply site.csv --no-reboot --parallel=1").noReboot);
    EXPECT_EQ(defaults.undoFile, "");
    EXPECT_EQ(Good("apply site.csv --undo before.csv").undoFile, "before.csv");
    // A bare dash is refused for --undo, so a file of that name has to be written with a path in
    // front. The text is kept exactly as typed.
    EXPECT_EQ(Good("apply site.csv --undo=./-").undoFile, "./-");
}

TEST(CommandLineTest, ServeOptions)
{
    // By default the server listens on the loopback address only, and reaching it from another
    // host takes an explicit --listen. Its repeat interval is 10000 ms without being asked for,
    // whereas find has 0 and needs --watch.
    const CommandLine defaults = Good("serve");
    EXPECT_EQ(defaults.command, Command::Serve);
    EXPECT_EQ(defaults.listenAddress, Ip("127.0.0.1"));
    EXPECT_EQ(defaults.listenPort, 8023u);
    EXPECT_EQ(defaults.everyMs, 10000u);
    EXPECT_EQ(defaults.tokenFile, "");

    const CommandLine line = Good("serve --listen 10.0.0.1:80 --every 2 --token-file t.txt --local 10.0.0.1 "
                                  "--wait 1 --timeout 4 --parallel 3 --verify-wait 5 --codepage 1250");
    EXPECT_EQ(line.listenAddress, Ip("10.0.0.1"));
    EXPECT_EQ(line.listenPort, 80u);
    EXPECT_EQ(line.everyMs, 2000u);
    EXPECT_EQ(line.tokenFile, "t.txt");
    EXPECT_EQ(line.localAddresses, std::vector<uint32_t>{Ip("10.0.0.1")});
    EXPECT_EQ(line.waitMs, 1000u);
    EXPECT_EQ(line.answerLimitMs, 4000u);
    EXPECT_EQ(line.parallel, 3u);
    EXPECT_EQ(line.verifyWaitMs, 5000u);
    EXPECT_EQ(line.codePage, 1250u);
}

TEST(CommandLineTest, CleanupTakesNothingMore)
{
    // This command needs no DEVICE and sets nothing but the command itself.
    const CommandLine line = Good("cleanup");
    EXPECT_EQ(line.command, Command::Cleanup);
    EXPECT_TRUE(line.devices.empty());
    EXPECT_FALSE(line.help);
}

TEST(CommandLineTest, GetTakesSeveralDevicesOrAll)
{
    // One row gives a command line and the four fields it must produce. Fields that the line does
    // not mention are checked as well, so an option that leaks into another field is noticed.
    struct Case {
        const char* line;
        std::size_t devices;
        bool all;
        OutputFormat format;
        unsigned parallel;
    };
    // With --all the device list stays empty, because the devices come from the discovery at run
    // time. The rows also place --all first, in the middle and last to show that its position does
    // not matter.
    const Case cases[] = {
        {"get 10.1.2.3", 1, false, OutputFormat::Table, 8},
        {"get 10.1.2.3 00-1A-2B-3C-4D-01 10.1.2.4", 3, false, OutputFormat::Table, 8},
        {"get 10.1.2.3 10.1.2.4 --no-discovery --format csv", 2, false, OutputFormat::Csv, 8},
        {"get --all", 0, true, OutputFormat::Table, 8},
        {"get --all --format plan --parallel 64", 0, true, OutputFormat::Plan, 64},
        {"get --parallel=1 --format json --all", 0, true, OutputFormat::Json, 1},
        {"get 00-1A-2B-3C-4D-01 --format plan", 1, false, OutputFormat::Plan, 8},
    };
    for (const Case& c : cases) {
        const CommandLine line = Good(c.line);
        // Comparing the count with EXPECT lets the remaining rows run after a failure, and the
        // line is printed to tell them apart.
        EXPECT_EQ(line.devices.size(), c.devices) << c.line;
        EXPECT_EQ(line.all, c.all) << c.line;
        EXPECT_EQ(line.format, c.format) << c.line;
        EXPECT_EQ(line.parallel, c.parallel) << c.line;
    }
    // The DEVICEs keep the order and the kind they were given in.
    const CommandLine three = Good("get 10.1.2.3 00:1a:2b:3c:4d:01 10.1.2.4");
    // Three elements are read by index below, so a shorter list has to end the test.
    ASSERT_EQ(three.devices.size(), 3u);
    EXPECT_EQ(three.devices[0].ipAddress, Ip("10.1.2.3"));
    // Colons and lower-case digits give the same key as dashes and capitals. This is also why the
    // same MAC address in two spellings is found to be a duplicate.
    EXPECT_EQ(three.devices[1].macAddress, 0x001A2B3C4D01u);
    EXPECT_FALSE(three.devices[1].ipAddress);
    EXPECT_EQ(three.devices[2].ipAddress, Ip("10.1.2.4"));
}

// The messages are part of what the user sees, so they are compared in full. Each names the
// offending option or value and, where it helps, the accepted range or the help to read. When a
// new command, format or code page is added, the sentences that list them change and the rows here
// must follow.
TEST(CommandLineTest, EveryRejectedFormGivesOneSentence)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"", "No command given; see sondar-cli --help."},
        {"list", "Unknown command 'list'; the commands are find, get, set, reboot, apply, serve and cleanup."},
        {"cleanup --wait 1", "The cleanup command has no option '--wait'; see sondar-cli cleanup --help."},
        {"cleanup --local 10.0.0.1", "The cleanup command has no option '--local'; see sondar-cli cleanup --help."},
        {"cleanup 10.1.2.3", "Unexpected argument '10.1.2.3'; see sondar-cli cleanup --help."},
        {"cleanup -", "Unexpected argument '-'; see sondar-cli cleanup --help."},
        {"--verbose", "Unknown option '--verbose'; see sondar-cli --help."},
        {"--version find", "--version takes no further argument."},
        {"find --fast", "The find command has no option '--fast'; see sondar-cli find --help."},
        {"find --timeout 2", "The find command has no option '--timeout'; see sondar-cli find --help."},
        {"find --no-discovery", "The find command has no option '--no-discovery'; see sondar-cli find --help."},
        {"get 10.1.2.3 --watch", "The get command has no option '--watch'; see sondar-cli get --help."},
        {"reboot 10.1.2.3 --format json", "The reboot command has no option '--format'; see sondar-cli reboot --help."},
        {"set 10.1.2.3 --dhcp --format csv", "The format 'csv' is not one of table and json."},
        {"set 10.1.2.3 --dhcp --format plan", "The format 'plan' is not one of table and json."},
        {"set 10.1.2.3 --dhcp --all", "The set command has no option '--all'; see sondar-cli set --help."},
        {"reboot 10.1.2.3 --parallel 2", "The reboot command has no option '--parallel'; see sondar-cli reboot --help."},
        {"get 10.1.2.3 --codepage 1251", "The get command has no option '--codepage'; see sondar-cli get --help."},
        {"find 10.1.2.3", "Unexpected argument '10.1.2.3'; see sondar-cli find --help."},
        {"set 10.1.2.3 10.1.2.4 --dhcp", "Unexpected argument '10.1.2.4'; see sondar-cli set --help."},
        {"reboot 00-1A-2B-3C-4D-01 10.1.2.4", "Unexpected argument '10.1.2.4'; see sondar-cli reboot --help."},
        {"get 10.1.2.3 10.1.2.3", "The device '10.1.2.3' is given twice."},
        {"get 00-1a-2b-3c-4d-01 10.1.2.3 00:1A:2B:3C:4D:01", "The device '00:1A:2B:3C:4D:01' is given twice."},
        {"find --wait", "The option --wait needs a value."},
        {"find --watch=yes", "The option --watch takes no value."},
        {"find --every 10", "--every repeats the discovery of --watch; give --watch too."},
        {"find --watch --every 0", "The --every value '0' is not a number of seconds above 0 and up to a day (for example 3 or 0.5)."},
        {"get 10.1.2.3 --every 10", "The get command has no option '--every'; see sondar-cli get --help."},
        {"serve 10.1.2.3", "Unexpected argument '10.1.2.3'; see sondar-cli serve --help."},
        {"serve --format json", "The serve command has no option '--format'; see sondar-cli serve --help."},
        {"serve --listen 10.0.0.1", "The --listen value '10.0.0.1' is not ADDRESS:PORT (for example 127.0.0.1:8023)."},
        {"serve --listen 10.0.0.1:0", "The --listen value '10.0.0.1:0' is not ADDRESS:PORT (for example 127.0.0.1:8023)."},
        {"serve --listen host:80", "The --listen value 'host:80' is not ADDRESS:PORT (for example 127.0.0.1:8023)."},
        {"serve --listen 10.0.0.1:65536", "The --listen value '10.0.0.1:65536' is not ADDRESS:PORT (for example 127.0.0.1:8023)."},
        {"serve --token-file=", "--token-file needs the name of a file."},
        {"serve --listen 0.0.0.0:8023", "--listen needs the address of one of this host's interfaces, not 0.0.0.0."},
        {"find --wait 0", "The --wait value '0' is not a number of seconds above 0 and up to a day (for example 3 or 0.5)."},
        {"find --wait soon", "The --wait value 'soon' is not a number of seconds above 0 and up to a day (for example 3 or 0.5)."},
        {"get 10.1.2.3 --timeout -1", "The --timeout value '-1' is not a number of seconds above 0 and up to a day (for example 3 or 0.5)."},
        {"find --wait 1 --wait 2", "The option --wait is given twice."},
        {"find --format xml", "The format 'xml' is not one of table, json and csv."},
        {"find --format plan", "The format 'plan' is not one of table, json and csv."},
        {"get 10.1.2.3 --format xml", "The format 'xml' is not one of table, json, csv and plan."},
        {"find --local 10.0.0", "The local address '10.0.0' is not a dotted-decimal IPv4 address (10.1.2.3)."},
        {"find --codepage 1253", "The code page '1253' is not supported; use 1252, 1250, 1251, 437, 850, 866, 28591 or 65001."},
        {"find --codepage utf8", "The code page 'utf8' is not supported; use 1252, 1250, 1251, 437, 850, 866, 28591 or 65001."},
        {"get", "The get command needs a DEVICE (an IPv4 address or a MAC address) or --all."},
        {"get --parallel 4", "The get command needs a DEVICE (an IPv4 address or a MAC address) or --all."},
        {"get --all 10.1.2.3", "Give either DEVICEs or --all, not both."},
        {"get 00-1A-2B-3C-4D-01 --all", "Give either DEVICEs or --all, not both."},
        {"get --all --no-discovery", "--all reads the devices that answer the discovery; --no-discovery skips it."},
        {"get --all --all", "The option --all is given twice."},
        {"get 10.1.2.3 --parallel 0", "The --parallel value '0' is not a number from 1 to 64."},
        {"reboot --no-discovery", "The reboot command needs a DEVICE: an IPv4 address or a MAC address."},
        {"get 10.1.2", "The device '10.1.2' is neither an IPv4 address (10.1.2.3) nor a MAC address (00-1A-2B-3C-4D-5E)."},
        {"get 00-1A-2B-3C-4D-01 --no-discovery", "--no-discovery needs an IPv4 address as DEVICE: a MAC address is found only by the discovery."},
        {"get 10.1.2.3 00-1A-2B-3C-4D-01 --no-discovery", "--no-discovery needs an IPv4 address as DEVICE: a MAC address is found only by the discovery."},
        {"get 10.1.2.3 10.1.2.4 --no-discovery --format plan", "A plan names each device by its MAC address, which only the discovery finds; --no-discovery skips it."},
        {"set 10.1.2.3", "The set command needs --dhcp or --static ADDRESS[/PREFIX]."},
        {"set 10.1.2.3 --no-reboot", "The set command needs --dhcp or --static ADDRESS[/PREFIX]."},
        {"set 10.1.2.3 --dhcp --static 10.1.2.9", "Give either --dhcp or --static, not both."},
        {"set 10.1.2.3 --dhcp --gateway 10.1.2.1", "The dhcp mode takes no address, netmask or gateway: the device keeps its own."},
        {"set 10.1.2.3 --dhcp --netmask 255.255.255.0", "The dhcp mode takes no address, netmask or gateway: the device keeps its own."},
        {"set 10.1.2.3 --netmask 255.255.255.0", "The set command needs --dhcp or --static ADDRESS[/PREFIX]."},
        {"set 10.1.2.3 --static 10.1.2.9/24 --netmask 255.255.255.0", "Give the netmask either as /PREFIX or with --netmask, not both."},
        {"set 10.1.2.3 --netmask 255.255.255.0 --static 10.1.2.9/24", "Give the netmask either as /PREFIX or with --netmask, not both."},
        {"set 10.1.2.3 --static 10.1.2.256", "The address '10.1.2.256' is not a dotted-decimal IPv4 address (10.1.2.3)."},
        {"set 10.1.2.3 --static 010.1.2.9", "The address '010.1.2.9' is not a dotted-decimal IPv4 address (10.1.2.3)."},
        {"set 10.1.2.3 --static 10.1.2.9/33", "The prefix length '/33' is not a number from 1 to 32."},
        {"set 10.1.2.3 --static 10.1.2.9/0", "The prefix length '/0' is not a number from 1 to 32."},
        {"set 10.1.2.3 --static 10.1.2.9/024", "The prefix length '/024' is not a number from 1 to 32."},
        {"set 10.1.2.3 --static 10.1.2.9/", "The prefix length '/' is not a number from 1 to 32."},
        {"set 10.1.2.3 --static 10.1.2.9/2x", "The prefix length '/2x' is not a number from 1 to 32."},
        {"set 10.1.2.3 --static 10.1.2.9 --netmask 255.255.0", "The netmask '255.255.0' is not a dotted-decimal IPv4 address (10.1.2.3)."},
        {"set 10.1.2.3 --static 10.1.2.9 --netmask 255.0.255.0", "The netmask 255.0.255.0 is not contiguous."},
        {"set 10.1.2.3 --static 10.1.2.9 --gateway gw", "The gateway 'gw' is not a dotted-decimal IPv4 address (10.1.2.3)."},
        {"set 10.1.2.3 --static 10.1.2.0/24", "The address 10.1.2.0 is the network address of the subnet 10.1.2.0/24."},
        {"set 10.1.2.3 --static 10.1.2.255/24", "The address 10.1.2.255 is the broadcast address of the subnet 10.1.2.0/24."},
        {"set 10.1.2.3 --static 10.1.2.9/24 --gateway 10.1.3.1", "The gateway 10.1.3.1 is not inside the subnet 10.1.2.0/24."},
        {"set 10.1.2.3 --static 10.1.2.9/24 --gateway 10.1.2.9", "The gateway 10.1.2.9 is the address itself."},
        {"apply", "The apply command needs a PLAN: a CSV file, or - for standard input."},
        {"apply --dry-run", "The apply command needs a PLAN: a CSV file, or - for standard input."},
        {"apply a.csv b.csv", "Unexpected argument 'b.csv'; see sondar-cli apply --help."},
        {"apply a.csv --dhcp", "The apply command has no option '--dhcp'; see sondar-cli apply --help."},
        {"apply a.csv --no-discovery", "The apply command has no option '--no-discovery'; see sondar-cli apply --help."},
        {"set 10.1.2.3 --dhcp --dry-run", "The set command has no option '--dry-run'; see sondar-cli set --help."},
        {"find --parallel 2", "The find command has no option '--parallel'; see sondar-cli find --help."},
        {"apply a.csv --format csv", "The format 'csv' is not one of table and json."},
        {"apply a.csv --format plan", "The format 'plan' is not one of table and json."},
        {"apply a.csv --undo", "The option --undo needs a value."},
        {"apply a.csv --undo -", "--undo needs the name of a file: standard output carries the report."},
        {"apply a.csv --undo=", "--undo needs the name of a file: standard output carries the report."},
        {"get 10.1.2.3 --undo x.csv", "The get command has no option '--undo'; see sondar-cli get --help."},
        {"apply a.csv --parallel 0", "The --parallel value '0' is not a number from 1 to 64."},
        {"apply a.csv --parallel 65", "The --parallel value '65' is not a number from 1 to 64."},
        {"apply a.csv --parallel 08", "The --parallel value '08' is not a number from 1 to 64."},
        {"apply a.csv --parallel many", "The --parallel value 'many' is not a number from 1 to 64."},
        {"apply a.csv --verify-wait 0", "The --verify-wait value '0' is not a number of seconds above 0 and up to a day (for example 3 or 0.5)."},
        {"apply a.csv --no-reboot --verify-wait 5", "--verify-wait waits for devices to come back from their reboot; --no-reboot sends none."},
    };
    // All rows run even if one fails. The check after the loop passes its arguments directly,
    // because its line break would be taken as a separator by Args.
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.line);
        // An accepted line would leave the error empty and so fail here too; no row expects an
        // empty text.
        EXPECT_EQ(parsed.error, c.error) << c.line;
    }
    // A user's text is quoted on one line, escaped and valid UTF-8.
    EXPECT_EQ(ParseCommandLine({"get", "a\nb\x1b\xFF"}).error,
              "The device 'a\\x0ab\\x1b\xEF\xBF\xBD' is neither an IPv4 address (10.1.2.3) nor a MAC address "
              "(00-1A-2B-3C-4D-5E).");
}

TEST(CommandLineTest, HelpAndVersion)
{
    // The expected command shows which help page is meant: None stands for the general one.
    struct Case {
        const char* line;
        Command command;
    };
    // Help wins over other errors on the line. "set --dhcp --help" has no DEVICE and "reboot --bad
    // --help" has an unknown option, yet both must be accepted, so that a user who is stuck can
    // always ask.
    const Case cases[] = {
        {"--help", Command::None}, {"-h", Command::None},          {"find --help", Command::Find},
        {"get -h", Command::Get},  {"set --dhcp --help", Command::Set}, {"reboot --bad --help", Command::Reboot},
        {"apply --help", Command::Apply}, {"cleanup --help", Command::Cleanup},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.line);
        EXPECT_EQ(parsed.error, "") << c.line;
        EXPECT_TRUE(parsed.line.help) << c.line;
        EXPECT_EQ(parsed.line.command, c.command) << c.line;
    }
    // The version option stands alone; followed by another word, it is refused in the table above.
    const ParsedCommandLine version = Parse("--version");
    EXPECT_EQ(version.error, "");
    EXPECT_TRUE(version.line.version);
}

TEST(CommandLineTest, ValuesRefusedOnceTheDeviceIsReadSendNoWrite)
{
    // set --static 10.1.2.9 leaves the gateway to the device, whose gateway is
    // outside the new subnet: only "config.get" goes out.
    const CommandLine line = Good("set 10.1.2.3 --static 10.5.0.9");
    // Collects what would have been sent. The transport below holds a reference to it, so it must
    // outlive the sequence.
    std::vector<std::string> requests;
    // Stands in for the network: it records the request and gives the same settings answer
    // whatever was asked. If a write did go out, it would therefore show up in the list and not as
    // a transport error.
    const JsonTransport transport = [&](uint32_t, const std::string& request) {
        requests.push_back(request);
        return std::string(
            R"({"result":{"inet_ipmode":0,"inet_address":"10.1.2.3","inet_netmask":"255.255.255.0","inet_gateway":"10.1.2.1"}})");
    };
    std::string error;
    const SettingsOutcome outcome =
        RunSettingsSequence(transport, Ip("10.1.2.3"), [&](const SettingsRead& read) {
            FilledSettings filled = FillSettings(line.change, read.config);
            error = filled.error;
            // Returning no configuration is how this callback tells the sequence to stop before
            // the write. The explicit optional is needed because a NetworkConfig and nullopt have
            // no common type in a conditional expression.
            return filled.error.empty() ? std::optional<NetworkConfig>(filled.config) : std::nullopt;
        });
    EXPECT_EQ(error, "The gateway 10.1.2.1 is not inside the subnet 10.5.0.0/24.");
    // Both checks are needed: this one shows that the outcome reports no write, the next that
    // nothing but the read was actually sent.
    EXPECT_FALSE(outcome.write.has_value());
    EXPECT_EQ(requests, std::vector<std::string>{ReadSettingsRequest});
}

TEST(CommandLineTest, SweepOptions)
{
    // Without targets there is no sweep, yet the rate already has its default of 200 requests a
    // second.
    const CommandLine defaults = Good("find");
    EXPECT_TRUE(defaults.targets.empty());
    EXPECT_EQ(defaults.rate, 200u);
    EXPECT_FALSE(defaults.allowLarge);
    EXPECT_FALSE(defaults.noBroadcast);

    // The sweep options must work the same for each command that runs a discovery. The entries
    // carry the arguments their command requires, since otherwise Good would report a missing
    // DEVICE or mode instead.
    for (const char* command : {"find", "get --all", "set 10.1.2.3 --dhcp", "reboot 10.1.2.3", "apply p.csv", "serve"}) {
        // The checks below do not print the line themselves; the trace adds the command to their
        // failure messages.
        SCOPED_TRACE(command);
        const CommandLine line = Good(std::string(command) + " --target 10.20.0.0/22 --target 10.30.0.10-10.30.0.99 "
                                      "--target=10.40.0.5 --targets-file t.txt --rate 2000 --allow-large "
                                      "--no-broadcast");
        ASSERT_EQ(line.targets.size(), 3u);
        EXPECT_EQ(line.targets[0].first, 0x0a140000u);
        EXPECT_EQ(line.targets[0].last, 0x0a1403ffu);
        // The flag tells a CIDR block from a range written with two ends, which the first and last
        // address alone could not show.
        EXPECT_TRUE(line.targets[0].block);
        // The range keeps its ends exactly as given: 10 is 0x0a and 99 is 0x63 in the last octet.
        EXPECT_EQ(line.targets[1].first, 0x0a1e000au);
        EXPECT_EQ(line.targets[1].last, 0x0a1e0063u);
        EXPECT_FALSE(line.targets[1].block);
        // A single address becomes a range of one, so users of the list need no special case for
        // it.
        EXPECT_EQ(line.targets[2].first, line.targets[2].last);
        EXPECT_EQ(line.targetsFile, "t.txt");
        EXPECT_EQ(line.rate, 2000u);
        EXPECT_TRUE(line.allowLarge);
        EXPECT_TRUE(line.noBroadcast);
    }
    // The file alone is a sweep too.
    EXPECT_EQ(Good("find --targets-file t.txt --rate 1").rate, 1u);

    struct Case {
        const char* line;
        const char* error;
    };
    // Rate, size and broadcast options make sense only with a sweep, so giving one without
    // --target or --targets-file is an error and is not silently ignored. Sweep targets also
    // contradict --no-discovery, since they tell the discovery where to send.
    const Case cases[] = {
        {"find --target 10.20.0.0/23/1", "The target '10.20.0.0/23/1' is not a CIDR block (10.20.0.0/22): an address, "
                                         "/, and a prefix length from 0 to 32."},
        {"find --target", "The option --target needs a value."},
        {"find --targets-file a --targets-file b", "The option --targets-file is given twice."},
        {"find --target 10.1.0.1 --rate 0", "The --rate value '0' is not a number of requests a second from 1 to 2000."},
        {"find --target 10.1.0.1 --rate 2001", "The --rate value '2001' is not a number of requests a second from 1 to "
                                               "2000."},
        {"find --rate 100", "--rate is an option of the sweep; give --target or --targets-file too."},
        {"find --allow-large", "--allow-large is an option of the sweep; give --target or --targets-file too."},
        {"serve --no-broadcast", "--no-broadcast is an option of the sweep; give --target or --targets-file too."},
        {"get 10.1.2.3 --no-discovery --target 10.1.2.0/24",
         "--target and --targets-file send the discovery request; --no-discovery skips it."},
        {"cleanup --target 10.1.2.3", "The cleanup command has no option '--target'; see sondar-cli cleanup --help."},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Parse(test.line).error, test.error) << test.line;
    // The empty argument is passed as a list because Args cannot produce one. It differs from a
    // missing value: here the option has its value, but that value names no file.
    EXPECT_EQ(ParseCommandLine({"find", "--targets-file", ""}).error, "--targets-file needs the name of a file.");
}
