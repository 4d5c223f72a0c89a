#include "cli/CommandLine.h"

#include "cli/CodePages.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"
#include "res/Version.h"


namespace {

// Seconds are given in milliseconds at most this long: a day.
constexpr unsigned MaxMilliseconds = 86400u * 1000u;

struct CommandName {
    const char* name;
    Command command;
};
const CommandName CommandNames[] = {
    {"find", Command::Find}, {"get", Command::Get},       {"set", Command::Set},
    {"reboot", Command::Reboot}, {"apply", Command::Apply},
};

const char* NameOf(Command command)
{
    for (const CommandName& entry : CommandNames) {
        if (entry.command == command)
            return entry.name;
    }
    return "sondar-cli";
}

// The options each command takes, and whether they take a value.
enum class Option {
    Wait, Format, Local, Watch, Codepage, Timeout, NoDiscovery, Dhcp, Static, Netmask, Gateway, NoReboot,
    DryRun, Parallel, VerifyWait,
};

struct OptionRule {
    const char* name;
    Option option;
    bool takesValue;
    // The commands that take it.
    bool find, get, set, reboot, apply;
};

const OptionRule OptionRules[] = {
    {"--wait", Option::Wait, true, true, true, true, true, true},
    {"--format", Option::Format, true, true, true, false, false, true},
    {"--local", Option::Local, true, true, true, true, true, true},
    {"--watch", Option::Watch, false, true, false, false, false, false},
    {"--codepage", Option::Codepage, true, true, false, false, false, false},
    {"--timeout", Option::Timeout, true, false, true, true, true, true},
    {"--no-discovery", Option::NoDiscovery, false, false, true, true, true, false},
    {"--dhcp", Option::Dhcp, false, false, false, true, false, false},
    {"--static", Option::Static, true, false, false, true, false, false},
    {"--netmask", Option::Netmask, true, false, false, true, false, false},
    {"--gateway", Option::Gateway, true, false, false, true, false, false},
    {"--no-reboot", Option::NoReboot, false, false, false, true, false, true},
    {"--dry-run", Option::DryRun, false, false, false, false, false, true},
    {"--parallel", Option::Parallel, true, false, false, false, false, true},
    {"--verify-wait", Option::VerifyWait, true, false, false, false, false, true},
};

bool TakenBy(const OptionRule& rule, Command command)
{
    switch (command) {
    case Command::Find: return rule.find;
    case Command::Get: return rule.get;
    case Command::Set: return rule.set;
    case Command::Reboot: return rule.reboot;
    case Command::Apply: return rule.apply;
    case Command::None: break;
    }
    return false;
}

const OptionRule* FindOption(const std::string& name)
{
    for (const OptionRule& rule : OptionRules) {
        if (name == rule.name)
            return &rule;
    }
    return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }


// A decimal number of at most `maxDigits` digits, no sign, no leading zero.
std::optional<unsigned> ParseNumber(const std::string& text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    return value;
}


class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

    ParsedCommandLine Parse()
    {
        ParseArgs();
        return m_result;
    }

private:
    bool Fail(std::string sentence)
    {
        if (m_result.error.empty())
            m_result.error = std::move(sentence);
        return false;
    }
    bool ParseArgs();
    bool ParseOption(const OptionRule& rule, const std::string& value);
    bool ParseStatic(const std::string& value);
    bool ParseAddress(const char* what, const std::string& text, uint32_t& value);
    bool CheckSet();

    const std::vector<std::string>& m_args;
    ParsedCommandLine m_result;
    std::vector<Option> m_seen;
    bool m_staticPrefix = false;  // --static ADDRESS/PREFIX
    bool m_netmaskGiven = false;  // --netmask
    bool m_verifyWaitGiven = false;
};

bool Parser::ParseArgs()
{
    CommandLine& line = m_result.line;
    for (const std::string& arg : m_args) {
        if (arg == "--help" || arg == "-h")
            line.help = true;
    }
    if (m_args.empty())
        return Fail("No command given; see sondar-cli --help.");
    const std::string& first = m_args[0];
    if (first == "--version") {
        if (m_args.size() > 1)
            return Fail("--version takes no further argument.");
        line.version = true;
        return true;
    }
    for (const CommandName& entry : CommandNames) {
        if (first == entry.name)
            line.command = entry.command;
    }
    if (line.help)
        return true;
    if (line.command == Command::None) {
        if (first[0] == '-')
            return Fail("Unknown option " + Quoted(first) + "; see sondar-cli --help.");
        return Fail("Unknown command " + Quoted(first) + "; the commands are find, get, set, reboot and apply.");
    }
    const std::string command = NameOf(line.command);
    bool operandGiven = false;  // DEVICE, or apply's PLAN
    for (std::size_t i = 1; i < m_args.size(); ++i) {
        std::string arg = m_args[i];
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            if (line.command == Command::Find || operandGiven)
                return Fail("Unexpected argument " + Quoted(arg) + "; see sondar-cli " + command + " --help.");
            operandGiven = true;
            if (line.command == Command::Apply) {
                if (arg.empty())
                    return Fail("The plan's file name is empty.");
                line.plan = arg;
                continue;
            }
            const std::optional<DeviceTarget> device = ParseDeviceTarget(arg);
            if (!device)
                return Fail("The device " + Quoted(arg) +
                            " is neither an IPv4 address (10.1.2.3) nor a MAC address (00-1A-2B-3C-4D-5E).");
            line.device = *device;
            continue;
        }
        std::optional<std::string> value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        const OptionRule* rule = FindOption(arg);
        if (!rule || !TakenBy(*rule, line.command))
            return Fail("The " + command + " command has no option " + Quoted(arg) + "; see sondar-cli " + command +
                        " --help.");
        if (rule->takesValue && !value) {
            if (i + 1 == m_args.size())
                return Fail("The option " + arg + " needs a value.");
            value = m_args[++i];
        }
        if (!rule->takesValue && value)
            return Fail("The option " + arg + " takes no value.");
        if (!ParseOption(*rule, value.value_or("")))
            return false;
    }
    if (line.command == Command::Apply && !operandGiven)
        return Fail("The apply command needs a PLAN: a CSV file, or - for standard input.");
    if (line.command == Command::Apply && line.noReboot && m_verifyWaitGiven)
        return Fail("--verify-wait waits for devices to come back from their reboot; --no-reboot sends none.");
    if (line.command != Command::Find && line.command != Command::Apply && !operandGiven)
        return Fail("The " + command + " command needs a DEVICE: an IPv4 address or a MAC address.");
    if (line.noDiscovery && !line.device.ipAddress)
        return Fail("--no-discovery needs an IPv4 address as DEVICE: a MAC address is found only by the discovery.");
    return line.command != Command::Set || CheckSet();
}

bool Parser::ParseAddress(const char* what, const std::string& text, uint32_t& value)
{
    const std::optional<uint32_t> parsed = ParseDottedText(text.c_str());
    if (!parsed)
        return Fail(std::string("The ") + what + " " + Quoted(text) + " is not a dotted-decimal IPv4 address (10.1.2.3).");
    value = *parsed;
    return true;
}

bool Parser::ParseOption(const OptionRule& rule, const std::string& value)
{
    CommandLine& line = m_result.line;
    const std::string name = rule.name;
    if (rule.option != Option::Local) {
        for (Option seen : m_seen) {
            if (seen == rule.option)
                return Fail("The option " + name + " is given twice.");
        }
        m_seen.push_back(rule.option);
    }
    switch (rule.option) {
    case Option::Wait:
    case Option::VerifyWait:
    case Option::Timeout: {
        const std::optional<unsigned> ms = ParseSeconds(value);
        if (!ms)
            return Fail("The " + name + " value " + Quoted(value) +
                        " is not a number of seconds above 0 and up to a day (for example 3 or 0.5).");
        if (rule.option == Option::Wait) {
            line.waitMs = *ms;
        } else if (rule.option == Option::VerifyWait) {
            line.verifyWaitMs = *ms;
            m_verifyWaitGiven = true;
        } else {
            line.connectLimitMs = *ms;
            line.answerLimitMs = *ms;
        }
        return true;
    }
    case Option::Format:
        if (value == "table")
            line.format = OutputFormat::Table;
        else if (value == "json")
            line.format = OutputFormat::Json;
        else if (value == "csv" && line.command == Command::Find)
            line.format = OutputFormat::Csv;
        else
            return Fail("The format " + Quoted(value) + " is not one of " +
                        (line.command == Command::Find ? "table, json and csv." : "table and json."));
        return true;
    case Option::Local: {
        uint32_t address = 0;
        if (!ParseAddress("local address", value, address))
            return false;
        line.localAddresses.push_back(address);
        return true;
    }
    case Option::Watch: line.watch = true; return true;
    case Option::Codepage: {
        const std::optional<unsigned> number = ParseNumber(value, 5);
        if (!number || !IsSupportedCodePage(*number))
            return Fail("The code page " + Quoted(value) +
                        " is not supported; use 1252, 1250, 1251, 437, 850, 866, 28591 or 65001.");
        line.codePage = *number;
        return true;
    }
    case Option::NoDiscovery: line.noDiscovery = true; return true;
    case Option::Dhcp: line.change.dhcp = true; return true;
    case Option::Static: return ParseStatic(value);
    case Option::Netmask: {
        uint32_t netmask = 0;
        if (!ParseAddress("netmask", value, netmask))
            return false;
        m_netmaskGiven = true;
        if (!m_staticPrefix)
            line.change.netmask = netmask;
        return true;
    }
    case Option::Gateway: {
        uint32_t gateway = 0;
        if (!ParseAddress("gateway", value, gateway))
            return false;
        line.change.gateway = gateway;
        return true;
    }
    case Option::NoReboot: line.noReboot = true; return true;
    case Option::DryRun: line.dryRun = true; return true;
    case Option::Parallel: {
        const std::optional<unsigned> number = ParseNumber(value, 2);
        if (!number || *number < 1 || *number > MaxParallel)
            return Fail("The --parallel value " + Quoted(value) + " is not a number from 1 to " +
                        std::to_string(MaxParallel) + ".");
        line.parallel = *number;
        return true;
    }
    }
    return true;
}

// ADDRESS or ADDRESS/PREFIX, the prefix 1 to 32 without a leading zero.
bool Parser::ParseStatic(const std::string& value)
{
    SettingsChange& change = m_result.line.change;
    const std::size_t slash = value.find('/');
    uint32_t address = 0;
    if (!ParseAddress("address", value.substr(0, slash), address))
        return false;
    change.address = address;
    if (slash == std::string::npos)
        return true;
    const std::string prefixText = value.substr(slash + 1);
    const std::optional<unsigned> prefix = ParseNumber(prefixText, 2);
    if (!prefix || *prefix < 1 || *prefix > 32)
        return Fail("The prefix length " + Quoted("/" + prefixText) + " is not a number from 1 to 32.");
    m_staticPrefix = true;
    change.netmask = NetmaskOfPrefix(*prefix);
    return true;
}

bool Parser::CheckSet()
{
    const SettingsChange& change = m_result.line.change;
    const bool staticGiven = change.address.has_value();
    if (change.dhcp && staticGiven)
        return Fail("Give either --dhcp or --static, not both.");
    if (!change.dhcp && !staticGiven)
        return Fail("The set command needs --dhcp or --static ADDRESS[/PREFIX].");
    if (change.dhcp && (change.netmask || change.gateway))
        return Fail("--netmask and --gateway go with --static, not with --dhcp.");
    if (m_staticPrefix && m_netmaskGiven)
        return Fail("Give the netmask either as /PREFIX or with --netmask, not both.");
    // Given a netmask, the values are checked together now; otherwise once
    // the device's netmask is read (FillSettings), still before any write.
    if (change.netmask) {
        const std::string problem = CheckStaticSettings(*change.address, *change.netmask, change.gateway.value_or(0));
        if (!problem.empty())
            return Fail(problem);
    }
    return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Parse(); }

std::string Quoted(const std::string& text) { return "'" + EscapeControls(DecodeToUtf8(text, Utf8CodePage)) + "'"; }

std::optional<DeviceTarget> ParseDeviceTarget(const std::string& text)
{
    DeviceTarget target;
    target.ipAddress = ParseDottedText(text.c_str());
    if (!target.ipAddress)
        target.macAddress = ParseMacAddress(text);
    if (!target.ipAddress && !target.macAddress)
        return std::nullopt;
    return target;
}

std::optional<unsigned> ParseSeconds(const std::string& text)
{
    // Whole seconds, then at most three digits of fraction counted exactly;
    // further digits only round.
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || whole.size() > 5 || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    unsigned long long ms = 0;
    for (char c : whole) {
        if (!IsDigit(c))
            return std::nullopt;
        ms = ms * 10 + unsigned(c - '0');
    }
    ms *= 1000;
    unsigned scale = 100;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (!IsDigit(c))
            return std::nullopt;
        if (i < 3)
            ms += unsigned(c - '0') * scale;
        else if (i == 3 && c >= '5')
            ++ms;
        scale /= 10;
    }
    if (ms == 0 || ms > MaxMilliseconds)
        return std::nullopt;
    return static_cast<unsigned>(ms);
}

std::string SecondsText(unsigned ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text;
}

std::string UsageText(Command command)
{
    const CommandLine defaults;
    switch (command) {
    case Command::Find:
        return "Usage: sondar-cli find [--wait SECONDS] [--format table|json|csv] [--local ADDRESS]...\n"
               "                       [--watch] [--codepage N]\n"
               "\n"
               "Broadcasts the discovery request from UDP port 23 of every local IPv4 address\n"
               "(or of each --local ADDRESS), listens --wait seconds (default 3) and prints the\n"
               "devices in the order they answered, each MAC address once.\n"
               "\n"
               "  --wait SECONDS     how long to listen (default " +
               SecondsText(defaults.waitMs) +
               "); fractions allowed\n"
               "  --format FORMAT    table (default), json (one array) or csv (RFC 4180)\n"
               "  --local ADDRESS    send and listen on this local address only; repeatable\n"
               "  --watch            keep listening until interrupted, printing each new device\n"
               "                     as it answers (with --format json: one object per line)\n"
               "  --codepage N       the code page of the descriptions: 1252 (default), 1250,\n"
               "                     1251, 437, 850, 866, 28591 or 65001\n";
    case Command::Get:
        return "Usage: sondar-cli get DEVICE [--format table|json] [--wait SECONDS]\n"
               "                      [--local ADDRESS]... [--timeout SECONDS] [--no-discovery]\n"
               "\n"
               "Finds DEVICE (an IPv4 address, or a MAC address such as 00-1A-2B-3C-4D-5E or\n"
               "00:1a:2b:3c:4d:5e) by the discovery, reads its IP settings over JSON-RPC and\n"
               "prints the mode (dhcp or static) and the address, netmask and gateway.\n"
               "\n"
               "  --format FORMAT    table (default) or json\n"
               "  --wait SECONDS     the longest the discovery waits for DEVICE (default " +
               SecondsText(defaults.waitMs) +
               ")\n"
               "  --local ADDRESS    search from this local address only; repeatable\n"
               "  --timeout SECONDS  the limit of connecting and of the answer (by default\n"
               "                     " +
               SecondsText(defaults.connectLimitMs) + " s to connect and " + SecondsText(defaults.answerLimitMs) +
               " s for the answer)\n"
               "  --no-discovery     skip the discovery: DEVICE must be an IPv4 address, and\n"
               "                     its version is not checked\n";
    case Command::Set:
        return "Usage: sondar-cli set DEVICE (--dhcp | --static ADDRESS[/PREFIX] [--netmask MASK]\n"
               "                      [--gateway GATEWAY]) [--no-reboot] [--wait SECONDS]\n"
               "                      [--local ADDRESS]... [--timeout SECONDS] [--no-discovery]\n"
               "\n"
               "Reads DEVICE's IP settings, writes them changed as given (what is not given\n"
               "stays as the device has it) and reboots the device unless it refused them.\n"
               "Every value is checked before anything is sent.\n"
               "\n"
               "  --dhcp             obtain the address automatically\n"
               "  --static ADDRESS   use this address; /PREFIX gives the netmask (/24)\n"
               "  --netmask MASK     the netmask, contiguous (255.255.255.0)\n"
               "  --gateway GATEWAY  0.0.0.0 (none) or an address inside the subnet\n"
               "  --no-reboot        write the settings, but send no reboot\n"
               "  --wait, --local, --timeout, --no-discovery: as for get\n";
    case Command::Reboot:
        return "Usage: sondar-cli reboot DEVICE [--wait SECONDS] [--local ADDRESS]...\n"
               "                         [--timeout SECONDS] [--no-discovery]\n"
               "\n"
               "Asks DEVICE to reboot.\n"
               "\n"
               "  --wait, --local, --timeout, --no-discovery: as for get\n";
    case Command::Apply:
        return "Usage: sondar-cli apply PLAN [--dry-run] [--parallel N] [--wait SECONDS]\n"
               "                        [--verify-wait SECONDS] [--format table|json] [--no-reboot]\n"
               "                        [--local ADDRESS]... [--timeout SECONDS]\n"
               "\n"
               "Gives many devices their IP settings from PLAN, a CSV file (UTF-8, - for\n"
               "standard input) whose heading row names the columns mac, mode, address,\n"
               "netmask and gateway:\n"
               "\n"
               "  mac,mode,address,netmask,gateway\n"
               "  00-1A-2B-3C-4D-5E,static,10.1.2.50,255.255.255.0,10.1.2.1\n"
               "  00-1A-2B-3C-4D-5F,dhcp,,,\n"
               "\n"
               "The whole plan is checked first, with the rules of set; a static row gives\n"
               "all three addresses (gateway 0.0.0.0 for none). One discovery finds the\n"
               "devices by MAC address; each is read, written and rebooted as by set, then\n"
               "a repeated discovery verifies that it answers again from its new address.\n"
               "Devices not in the plan are left alone. The report has a line per plan row\n"
               "and per device not in the plan, with its outcome: not-found,\n"
               "not-configurable, unreachable, unreadable, refused, applied, verified,\n"
               "lost, not-in-plan (would-apply with --dry-run).\n"
               "\n"
               "  --dry-run              find the devices and report what would be sent to\n"
               "                         whom; nothing but the discovery request is sent\n"
               "  --parallel N           devices handled at once, 1 to " +
               std::to_string(MaxParallel) + " (default " + std::to_string(defaults.parallel) +
               ")\n"
               "  --wait SECONDS         the longest the discovery waits for the plan's\n"
               "                         devices (default " +
               SecondsText(defaults.waitMs) +
               ")\n"
               "  --verify-wait SECONDS  how long the devices have to answer after their\n"
               "                         reboot (default " +
               SecondsText(defaults.verifyWaitMs) +
               ")\n"
               "  --format FORMAT        table (default) or json\n"
               "  --no-reboot            write the settings, but send no reboot (and verify\n"
               "                         nothing)\n"
               "  --local, --timeout: as for get\n"
               "\n"
               "Exit status 0 when every plan row ended verified (applied with --no-reboot,\n"
               "would-apply with --dry-run), 1 when any did not, 2 for a rejected plan.\n";
    case Command::None:
        break;
    }
    return "Usage: sondar-cli COMMAND [OPTION]...\n"
           "       sondar-cli --version | --help | COMMAND --help\n"
           "\n"
           "Finds the devices on the local networks, and reads and changes their IP settings.\n"
           "\n"
           "Commands:\n"
           "  find               list the devices that answer the discovery\n"
           "  get DEVICE         print a device's IP settings\n"
           "  set DEVICE ...     change a device's IP settings and reboot it\n"
           "  reboot DEVICE      reboot a device\n"
           "  apply PLAN         give many devices their settings from a CSV plan\n"
           "\n"
           "DEVICE is an IPv4 address (10.1.2.3) or a MAC address (00-1A-2B-3C-4D-5E).\n"
           "\n"
           "Exit statuses:\n"
           "  0  done\n"
           "  1  apply: a row of the plan did not end as asked\n"
           "  2  bad command line, invalid value or plan: nothing was sent to any device\n"
           "  3  the device refused the settings: no reboot was sent\n"
           "  4  no answer: connection refused or timed out, or an empty answer\n"
           "  5  an answer that is not readable settings\n"
           "  6  the device was not found, or its version cannot be configured\n"
           "  7  the discovery sockets could not be opened\n";
}

std::string VersionLine() { return std::string("sondar-cli ") + SONDAR_VERSION_TEXT + "\n"; }
