/*
 * Turns the arguments into a ParsedCommandLine: a filled CommandLine, or the sentence of the first
 * failure. The tables say which commands take an option and what kind of value follows it; Parser
 * walks the arguments once, and ParseOption hands each value to the function for its kind. Values
 * are stored as they are met, while rules that span several arguments wait for CheckComplete, when
 * m_seen, the given-flags and m_settings are final. A rule that depends on another option
 * therefore belongs in the Check functions, since options may come in any order.
 */
#include "cli/CommandLine.h"

#include "engine/SettingsInput.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>
#include <iterator>

namespace {

struct CommandName {
    const char* name;
    Command command;
};
const CommandName CommandNames[] = {
    {"find", Command::Find}, {"get", Command::Get},       {"set", Command::Set},
    {"reboot", Command::Reboot}, {"apply", Command::Apply}, {"serve", Command::Serve},
    {"cleanup", Command::Cleanup},
};

// The fallback serves Command::None, which has no row in CommandNames, so a sentence built with
// the name still reads.
const char* NameOf(Command command)
{
    for (const CommandName& entry : CommandNames) {
        if (entry.command == command)
            return entry.name;
    }
    return "sondar-cli";
}

// The command named `text`; None for any other text.
Command CommandNamed(const std::string& text)
{
    for (const CommandName& entry : CommandNames) {
        if (text == entry.name)
            return entry.command;
    }
    return Command::None;
}

enum class Option {
    Wait, Format, Local, Watch, Codepage, Timeout, NoDiscovery, Dhcp, Static, Netmask, Gateway, NoReboot,
    DryRun, Parallel, VerifyWait, All, Undo, Every, Listen, TokenFile, Target, TargetsFile, Rate, AllowLarge,
    NoBroadcast,
};

// What an option takes after it.
enum class Value {
    None,      // nothing: the option is a flag
    Seconds,   // SECONDS, as ParseSeconds reads them
    Format,    // a format the command prints in (FormatNames)
    Address,   // a dotted-decimal IPv4 address
    Static,    // ADDRESS or ADDRESS/PREFIX
    CodePage,  // a code page number that DecodeToUtf8 knows
    Count,     // a number from 1 to MaxParallel
    File,      // a file's name
    Listen,    // ADDRESS:PORT
    Target,    // an address, a CIDR block or a range (TargetRanges)
    Rate,      // requests a second, 1 to MaxSweepRate
};

// The commands that take an option, one bit each.
constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
namespace For {
constexpr unsigned Find = Bit(Command::Find);
constexpr unsigned Get = Bit(Command::Get);
constexpr unsigned Set = Bit(Command::Set);
constexpr unsigned Reboot = Bit(Command::Reboot);
constexpr unsigned Apply = Bit(Command::Apply);
constexpr unsigned Serve = Bit(Command::Serve);
// Cleanup is left out, so TakenBy refuses it each option in OptionRules. A mask can also be
// narrowed: --timeout has For::Every & ~For::Find, which leaves the five other commands.
constexpr unsigned Every = Find | Get | Set | Reboot | Apply | Serve;
}  // namespace For

struct FormatName {
    const char* name;
    OutputFormat format;
    unsigned commands;  // For:: bits
};

// ParseFormat lists the choices in this order when it refuses a value. For set it names table and
// json, because the csv and plan rows lack its bit.
const FormatName FormatNames[] = {
    {"table", OutputFormat::Table, For::Find | For::Get | For::Set | For::Apply},
    {"json", OutputFormat::Json, For::Find | For::Get | For::Set | For::Apply},
    {"csv", OutputFormat::Csv, For::Find | For::Get},
    {"plan", OutputFormat::Plan, For::Get},
};

// `value` picks the parsing function in ParseOption; `option` then tells that function which field
// to fill where several options share a kind, as --wait and --timeout share Seconds.
struct OptionRule {
    const char* name;
    Option option;
    Value value;
    unsigned commands;  // For:: bits
};

// An option outside the command's mask is refused with the same sentence as an unknown one: `set
// --dry-run` fails because that row holds For::Apply alone.
const OptionRule OptionRules[] = {
    {"--wait", Option::Wait, Value::Seconds, For::Every},
    {"--format", Option::Format, Value::Format, For::Find | For::Get | For::Set | For::Apply},
    {"--local", Option::Local, Value::Address, For::Every},
    {"--watch", Option::Watch, Value::None, For::Find},
    {"--every", Option::Every, Value::Seconds, For::Find | For::Serve},
    {"--codepage", Option::Codepage, Value::CodePage, For::Find | For::Serve},
    {"--timeout", Option::Timeout, Value::Seconds, For::Every & ~For::Find},
    {"--no-discovery", Option::NoDiscovery, Value::None, For::Get | For::Set | For::Reboot},
    {"--dhcp", Option::Dhcp, Value::None, For::Set},
    {"--static", Option::Static, Value::Static, For::Set},
    {"--netmask", Option::Netmask, Value::Address, For::Set},
    {"--gateway", Option::Gateway, Value::Address, For::Set},
    {"--no-reboot", Option::NoReboot, Value::None, For::Set | For::Apply},
    {"--dry-run", Option::DryRun, Value::None, For::Apply},
    {"--parallel", Option::Parallel, Value::Count, For::Get | For::Apply | For::Serve},
    {"--verify-wait", Option::VerifyWait, Value::Seconds, For::Apply | For::Serve},
    {"--all", Option::All, Value::None, For::Get},
    {"--undo", Option::Undo, Value::File, For::Apply},
    {"--listen", Option::Listen, Value::Listen, For::Serve},
    {"--token-file", Option::TokenFile, Value::File, For::Serve},
    {"--target", Option::Target, Value::Target, For::Every},
    {"--targets-file", Option::TargetsFile, Value::File, For::Every},
    {"--rate", Option::Rate, Value::Rate, For::Every},
    {"--allow-large", Option::AllowLarge, Value::None, For::Every},
    {"--no-broadcast", Option::NoBroadcast, Value::None, For::Every},
};

bool TakenBy(unsigned commands, Command command) { return (commands & Bit(command)) != 0; }

// Both fields must agree, so a device named once by IP address and once by MAC address counts as
// two: nothing at this stage links the two.
bool SameDevice(const DeviceTarget& a, const DeviceTarget& b)
{
    return a.ipAddress == b.ipAddress && a.macAddress == b.macAddress;
}

// Matches the whole name, so a shortened "--form" does not find "--format". The pointer leads into
// the constant table and stays valid.
const OptionRule* FindOption(const std::string& name)
{
    for (const OptionRule& rule : OptionRules) {
        if (name == rule.name)
            return &rule;
    }
    return nullptr;
}

// DEVICE, apply's PLAN, or any other argument that is no option.
bool IsOperand(const std::string& arg) { return arg.empty() || arg[0] != '-' || arg == "-"; }


// Meant for one Parse call, since m_result and m_seen build up as the arguments are read. It keeps
// a reference to the argument vector, which must outlive it. Its parsing and checking methods
// return false once Fail has been called, and each caller passes that on at once.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

    ParsedCommandLine Parse()
    {
        // The returned bool is not needed here, because a failure is recorded in m_result.error.
        // Fields filled before the failure are returned along with it.
        ParseArgs();
        return m_result;
    }

private:
    // Keeps the first sentence and drops later ones. The constant false lets callers write `return
    // Fail(...)`.
    bool Fail(std::string sentence)
    {
        if (m_result.error.empty())
            m_result.error = std::move(sentence);
        return false;
    }
    bool ParseArgs();
    bool ParseOperand(const std::string& arg);
    bool ParseOptionAt(std::size_t& i);
    bool ParseOption(const OptionRule& rule, const std::string& value);
    // One function per kind of value.
    bool SetFlag(Option option);
    bool ParseSecondsValue(const OptionRule& rule, const std::string& value);
    bool ParseFormat(const std::string& value);
    bool ParseAddressValue(Option option, const std::string& value);
    bool ParseStatic(const std::string& value);
    bool ParseTokenFile(const std::string& value);
    bool ParseListen(const std::string& value);
    bool ParseCodePage(const std::string& value);
    bool ParseParallel(const std::string& value);
    bool ParseUndo(const std::string& value);
    bool ParseFile(Option option, const std::string& value);
    bool ParseTarget(const std::string& value);
    bool ParseRate(const std::string& value);

    bool ParseAddress(const char* what, const std::string& text, uint32_t& value);
    bool CheckComplete();
    bool CheckDevices();
    bool CheckSet();
    bool CheckSweep();
    // Answers for options that may be given once. ParseOption does not record --local and
    // --target, so for those two the lists in CommandLine must be looked at instead.
    bool Seen(Option option) const { return std::find(m_seen.begin(), m_seen.end(), option) != m_seen.end(); }
    std::string CommandText() const { return NameOf(m_result.line.command); }

    const std::vector<std::string>& m_args;
    ParsedCommandLine m_result;
    std::vector<Option> m_seen;
    bool m_operandGiven = false;  // a DEVICE, or apply's PLAN
    SettingsInput m_settings;     // set's --static, --netmask and --gateway, read once all are known
    bool m_staticPrefix = false;  // --static ADDRESS/PREFIX
    bool m_netmaskGiven = false;  // --netmask
    // Records that the option was given, whatever its number, so that CheckComplete can refuse it
    // beside --no-reboot.
    bool m_verifyWaitGiven = false;
};

bool Parser::ParseArgs()
{
    CommandLine& line = m_result.line;
    // Help is looked for in every argument before anything is parsed, so it is found after a wrong
    // option too, and even where it stands in the place of an option's value.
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
    line.command = CommandNamed(first);
    // The command is already stored, or None if the first argument names none. Returning here
    // keeps a missing operand or a bad option from turning a request for help into an error.
    if (line.help)
        return true;
    if (line.command == Command::None) {
        // An empty first argument is allowed here: first[0] is then the terminating null
        // character, and the text is reported as an unknown command.
        if (first[0] == '-')
            return Fail("Unknown option " + Quoted(first) + "; see sondar-cli --help.");
        return Fail("Unknown command " + Quoted(first) +
                    "; the commands are find, get, set, reboot, apply, serve and cleanup.");
    }
    for (std::size_t i = 1; i < m_args.size(); ++i) {
        // ParseOptionAt gets `i` by reference and may advance it, so a value given as a separate
        // argument is not read again as an operand.
        if (!(IsOperand(m_args[i]) ? ParseOperand(m_args[i]) : ParseOptionAt(i)))
            return false;
    }
    return CheckComplete();
}

bool Parser::ParseOperand(const std::string& arg)
{
    CommandLine& line = m_result.line;
    // get reads several devices; the other commands act on one.
    if (line.command == Command::Find || line.command == Command::Serve || line.command == Command::Cleanup ||
        (m_operandGiven && line.command != Command::Get))
        return Fail("Unexpected argument " + Quoted(arg) + "; see sondar-cli " + CommandText() + " --help.");
    // Set before the operand is checked; a second one for set, reboot or apply is then refused
    // above. For get it stays set while further devices are added.
    m_operandGiven = true;
    if (line.command == Command::Apply) {
        if (arg.empty())
            return Fail("The plan's file name is empty.");
        line.plan = arg;
        return true;
    }
    const std::optional<DeviceTarget> device = ParseDeviceTarget(arg);
    if (!device)
        return Fail("The device " + Quoted(arg) +
                    " is neither an IPv4 address (10.1.2.3) nor a MAC address (00-1A-2B-3C-4D-5E).");
    // Compares the parsed targets rather than the texts, so what counts is the address and not how
    // it was written.
    for (const DeviceTarget& given : line.devices) {
        if (SameDevice(given, *device))
            return Fail("The device " + Quoted(arg) + " is given twice.");
    }
    line.devices.push_back(*device);
    return true;
}

// The option at m_args[i], as --NAME, --NAME=VALUE or --NAME VALUE (then `i`
// moves on to the value).
bool Parser::ParseOptionAt(std::size_t& i)
{
    std::string arg = m_args[i];
    std::optional<std::string> value;
    // Splits at the first '=' only: "--undo=a=b" gives the name "--undo" and the value "a=b".
    // "--undo=" gives an empty value, which still counts as given, so the next argument is not
    // taken and the parsing function judges the empty text.
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg.resize(equals);
    }
    const OptionRule* rule = FindOption(arg);
    if (!rule || !TakenBy(rule->commands, m_result.line.command))
        return Fail("The " + CommandText() + " command has no option " + Quoted(arg) + "; see sondar-cli " +
                    CommandText() + " --help.");
    const bool takesValue = rule->value != Value::None;
    if (takesValue && !value) {
        if (i + 1 == m_args.size())
            return Fail("The option " + arg + " needs a value.");
        // The next argument is taken whatever it looks like, even with a leading '-'. `--undo -`
        // therefore reaches ParseUndo, which refuses it with its own sentence.
        value = m_args[++i];
    }
    // The test is for presence, not content: "--watch=" is refused as well.
    if (!takesValue && value)
        return Fail("The option " + arg + " takes no value.");
    return ParseOption(*rule, value.value_or(""));
}

bool Parser::ParseOption(const OptionRule& rule, const std::string& value)
{
    // --local and --target are the options that may be given more than once.
    if (rule.option != Option::Local && rule.option != Option::Target) {
        if (Seen(rule.option))
            return Fail("The option " + std::string(rule.name) + " is given twice.");
        m_seen.push_back(rule.option);
    }
    switch (rule.value) {
    case Value::None: return SetFlag(rule.option);
    case Value::Seconds: return ParseSecondsValue(rule, value);
    case Value::Format: return ParseFormat(value);
    case Value::Address: return ParseAddressValue(rule.option, value);
    case Value::Static: return ParseStatic(value);
    case Value::CodePage: return ParseCodePage(value);
    case Value::Count: return ParseParallel(value);
    case Value::File: return ParseFile(rule.option, value);
    case Value::Listen: return ParseListen(value);
    case Value::Target: return ParseTarget(value);
    case Value::Rate: return ParseRate(value);
    }
    return true;
}

bool Parser::SetFlag(Option option)
{
    CommandLine& line = m_result.line;
    switch (option) {
    case Option::Watch: line.watch = true; break;
    case Option::NoDiscovery: line.noDiscovery = true; break;
    case Option::NoReboot: line.noReboot = true; break;
    case Option::DryRun: line.dryRun = true; break;
    case Option::All: line.all = true; break;
    case Option::AllowLarge: line.allowLarge = true; break;
    case Option::NoBroadcast: line.noBroadcast = true; break;
    // --dhcp ends here. It has no field of its own; CheckSet finds it through Seen, which works
    // because ParseOption recorded it before calling this.
    default: break;
    }
    return true;
}

bool Parser::ParseSecondsValue(const OptionRule& rule, const std::string& value)
{
    CommandLine& line = m_result.line;
    const std::optional<unsigned> ms = ParseSeconds(value);
    if (!ms)
        return Fail("The " + std::string(rule.name) + " value " + Quoted(value) +
                    " is not a number of seconds above 0 and up to a day (for example 3 or 0.5).");
    switch (rule.option) {
    case Option::Wait:
        line.waitMs = *ms;
        break;
    case Option::VerifyWait:
        line.verifyWaitMs = *ms;
        m_verifyWaitGiven = true;
        break;
    // One option sets both limits, each to the full value: they do not share it between connecting
    // and waiting for the answer.
    case Option::Timeout:
        line.connectLimitMs = *ms;
        line.answerLimitMs = *ms;
        break;
    case Option::Every:
        line.everyMs = *ms;
        break;
    default:
        break;
    }
    return true;
}

bool Parser::ParseFormat(const std::string& value)
{
    CommandLine& line = m_result.line;
    std::vector<std::string> names;
    for (const FormatName& format : FormatNames) {
        // Formats of other commands are skipped before the comparison, so `find --format plan`
        // fails, and the sentence offers just table, json and csv.
        if (!TakenBy(format.commands, line.command))
            continue;
        if (value == format.name) {
            line.format = format.format;
            return true;
        }
        names.push_back(format.name);
    }
    return Fail("The format " + Quoted(value) + " is not one of " + SentenceList(names) + ".");
}

bool Parser::ParseAddressValue(Option option, const std::string& value)
{
    CommandLine& line = m_result.line;
    uint32_t address = 0;
    switch (option) {
    case Option::Local:
        if (!ParseAddress("local address", value, address))
            return false;
        line.localAddresses.push_back(address);
        return true;
    case Option::Netmask:
        // A netmask from /PREFIX is not overwritten, and one given before --static is replaced
        // there. Neither choice reaches the result, because CheckSet refuses the pair in either
        // order; this flag is how it knows. The text itself is read later, in ReadSettingsChange.
        m_netmaskGiven = true;
        if (!m_staticPrefix)
            m_settings.netmask = value;
        return true;
    case Option::Gateway:
        m_settings.gateway = value;
        return true;
    default:
        return true;
    }
}

// ADDRESS or ADDRESS/PREFIX, the prefix 1 to 32 without a leading zero:
// the prefix is the command line's way to write the netmask.
bool Parser::ParseStatic(const std::string& value)
{
    const std::size_t slash = value.find('/');
    m_settings.address = value.substr(0, slash);
    if (slash == std::string::npos)
        return true;
    const std::string prefixText = value.substr(slash + 1);
    const std::optional<unsigned> prefix = ParseNumber(prefixText, 2);
    if (!prefix || *prefix < 1 || *prefix > 32)
        return Fail("The prefix length " + Quoted("/" + prefixText) + " is not a number from 1 to 32.");
    m_staticPrefix = true;
    m_settings.netmask = DottedText(NetmaskOfPrefix(*prefix));
    return true;
}

bool Parser::ParseCodePage(const std::string& value)
{
    // The number must be read before it can be looked up; a text that is no number and a number
    // that is not supported get the same sentence.
    const std::optional<unsigned> number = ParseNumber(value, 5);
    if (!number || !IsSupportedCodePage(*number))
        return Fail("The code page " + Quoted(value) +
                    " is not supported; use 1252, 1250, 1251, 437, 850, 866, 28591 or 65001.");
    m_result.line.codePage = *number;
    return true;
}

bool Parser::ParseParallel(const std::string& value)
{
    const std::optional<unsigned> number = ParseNumber(value, 2);
    if (!number || *number < 1 || *number > MaxParallel)
        return Fail("The --parallel value " + Quoted(value) + " is not a number from 1 to " +
                    std::to_string(MaxParallel) + ".");
    m_result.line.parallel = *number;
    return true;
}

// A file name that is neither empty nor "-": standard output carries the report.
bool Parser::ParseUndo(const std::string& value)
{
    if (value.empty() || value == "-")
        return Fail("--undo needs the name of a file: standard output carries the report.");
    m_result.line.undoFile = value;
    return true;
}

bool Parser::ParseFile(Option option, const std::string& value)
{
    // --undo and --token-file have their own functions for their own sentences, and --targets-file
    // is handled below. Only the name is stored here; no file is opened while the command line is
    // parsed.
    switch (option) {
    case Option::Undo: return ParseUndo(value);
    case Option::TokenFile: return ParseTokenFile(value);
    default: break;
    }
    if (value.empty())
        return Fail("--targets-file needs the name of a file.");
    m_result.line.targetsFile = value;
    return true;
}

bool Parser::ParseTarget(const std::string& value)
{
    std::string error;
    const std::optional<TargetRange> range = ParseTargetRange(value, error);
    // ParseTargetRange supplies the sentence itself. Each --target adds one range to the list, in
    // the order given.
    if (!range)
        return Fail(error);
    m_result.line.targets.push_back(*range);
    return true;
}

bool Parser::ParseRate(const std::string& value)
{
    const std::optional<unsigned> number = ParseNumber(value, 4);
    // The pointer-like test of `number` comes first, as the comparisons read its value. Both ends
    // of the range, 1 and MaxSweepRate, are accepted.
    if (!number || *number < 1 || *number > MaxSweepRate)
        return Fail("The --rate value " + Quoted(value) + " is not a number of requests a second from 1 to " +
                    std::to_string(MaxSweepRate) + ".");
    m_result.line.rate = *number;
    return true;
}

bool Parser::ParseTokenFile(const std::string& value)
{
    if (value.empty())
        return Fail("--token-file needs the name of a file.");
    m_result.line.tokenFile = value;
    return true;
}

// ADDRESS:PORT, the port from 1 to 65535.
bool Parser::ParseListen(const std::string& value)
{
    const std::size_t colon = value.rfind(':');
    const std::optional<uint32_t> address =
        colon == std::string::npos ? std::nullopt : ParseDottedText(value.substr(0, colon).c_str());
    const std::optional<unsigned> port =
        colon == std::string::npos ? std::nullopt : ParseNumber(value.substr(colon + 1), 5);
    // The upper bound has to be tested before the cast to uint16_t below, where 65536 would become
    // 0.
    if (!address || !port || *port < 1 || *port > 65535)
        return Fail("The --listen value " + Quoted(value) + " is not ADDRESS:PORT (for example 127.0.0.1:8023).");
    // The page's address names one interface, and requests must name it.
    if (*address == 0)
        return Fail("--listen needs the address of one of this host's interfaces, not 0.0.0.0.");
    m_result.line.listenAddress = *address;
    m_result.line.listenPort = static_cast<uint16_t>(*port);
    return true;
}

bool Parser::ParseAddress(const char* what, const std::string& text, uint32_t& value)
{
    // `value` is written only on success, so a caller's variable keeps its earlier content when
    // the text is refused.
    const std::optional<uint32_t> parsed = ParseDottedText(text.c_str());
    if (!parsed)
        return Fail(std::string("The ") + what + " " + Quoted(text) + " is not a dotted-decimal IPv4 address (10.1.2.3).");
    value = *parsed;
    return true;
}

// What no single argument can tell: the operand a command needs, and the
// options that exclude each other.
bool Parser::CheckComplete()
{
    // This refers to m_result.line itself, so the defaults written through m_result below are seen
    // through `line` too.
    const CommandLine& line = m_result.line;
    if (line.command == Command::Apply && !m_operandGiven)
        return Fail("The apply command needs a PLAN: a CSV file, or - for standard input.");
    if (line.command == Command::Find && line.everyMs != 0 && !line.watch)
        return Fail("--every repeats the discovery of --watch; give --watch too.");
    if (line.command == Command::Apply && line.noReboot && m_verifyWaitGiven)
        return Fail("--verify-wait waits for devices to come back from their reboot; --no-reboot sends none.");
    // Zero stands for "not given" here and for the address below. It cannot be mistaken for a
    // given address, because ParseListen refuses 0.0.0.0. The defaults are filled in before the
    // remaining checks, none of which reads these two fields.
    if (line.command == Command::Serve && line.everyMs == 0)
        m_result.line.everyMs = ServeEveryMs;
    if (line.command == Command::Serve && line.listenAddress == 0)
        m_result.line.listenAddress = *ParseDottedText("127.0.0.1");
    if (!CheckSweep())
        return false;
    const bool takesDevices = line.command == Command::Get || line.command == Command::Set ||
                              line.command == Command::Reboot;
    // Devices are checked before the settings: `set` with nothing after it is told of the missing
    // DEVICE first, and of the missing mode only once a device is given.
    if (takesDevices && !CheckDevices())
        return false;
    return line.command != Command::Set || CheckSet();
}

// The DEVICEs of get, set and reboot, or get's --all.
bool Parser::CheckDevices()
{
    const CommandLine& line = m_result.line;
    if (line.all && !line.devices.empty())
        return Fail("Give either DEVICEs or --all, not both.");
    if (line.all && line.noDiscovery)
        return Fail("--all reads the devices that answer the discovery; --no-discovery skips it.");
    // get has a sentence of its own because it alone can take --all in place of a DEVICE; set and
    // reboot fall to the next one.
    if (line.command == Command::Get && line.devices.empty() && !line.all)
        return Fail("The get command needs a DEVICE (an IPv4 address or a MAC address) or --all.");
    if (line.devices.empty() && !line.all)
        return Fail("The " + CommandText() + " command needs a DEVICE: an IPv4 address or a MAC address.");
    for (const DeviceTarget& device : line.devices) {
        // One device without an IP address is enough to refuse the whole command, so a mixed list
        // is not read in part.
        if (line.noDiscovery && !device.ipAddress)
            return Fail("--no-discovery needs an IPv4 address as DEVICE: a MAC address is found only by the "
                        "discovery.");
    }
    if (line.noDiscovery && line.format == OutputFormat::Plan)
        return Fail("A plan names each device by its MAC address, which only the discovery finds; --no-discovery "
                    "skips it.");
    return true;
}

// The options of the unicast sweep, which need a range to sweep.
bool Parser::CheckSweep()
{
    const CommandLine& line = m_result.line;
    // Either source of ranges will do. The targets file is judged by its name alone, which
    // ParseFile has made sure is not empty when the option was given.
    const bool sweeps = !line.targets.empty() || !line.targetsFile.empty();
    if (sweeps && line.noDiscovery)
        return Fail("--target and --targets-file send the discovery request; --no-discovery skips it.");
    // The loop's order decides which option is named when several are given without a range:
    // --rate comes before --allow-large, wherever they stand on the command line.
    for (const Option option : {Option::Rate, Option::AllowLarge, Option::NoBroadcast}) {
        if (Seen(option) && !sweeps) {
            // The result is used without comparing it to the end, so each option in the loop's
            // list must have a row in OptionRules.
            const OptionRule* rule = std::find_if(std::begin(OptionRules), std::end(OptionRules),
                                                  [&](const OptionRule& entry) { return entry.option == option; });
            return Fail(std::string(rule->name) + " is an option of the sweep; give --target or --targets-file too.");
        }
    }
    return true;
}

// The options that give the mode, then the change they make, read as a plan
// row and serve's settings are.
bool Parser::CheckSet()
{
    const bool dhcp = Seen(Option::Dhcp);
    const bool isStatic = Seen(Option::Static);
    if (dhcp && isStatic)
        return Fail("Give either --dhcp or --static, not both.");
    if (!dhcp && !isStatic)
        return Fail("The set command needs --dhcp or --static ADDRESS[/PREFIX].");
    if (m_staticPrefix && m_netmaskGiven)
        return Fail("Give the netmask either as /PREFIX or with --netmask, not both.");
    // Exactly one of the two was given at this point, so "not dhcp" means static. The mode is
    // written as text because ReadSettingsChange reads all of the settings as text.
    m_settings.mode = dhcp ? "dhcp" : "static";
    const SettingsChangeRead read = ReadSettingsChange(m_settings);
    // Only the first problem is told, in keeping with Fail, which holds one sentence. The change
    // is stored only when there is none.
    if (!read.problems.empty())
        return Fail(read.problems.front().sentence);
    m_result.line.change = read.change;
    return true;
}

}  // namespace

// The Parser lives just for this expression, within the life of `args`, and Parse returns the
// result by value, so nothing refers to either afterwards.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Parse(); }
