/*
 * Builds the help of each command and the version line as finished strings for the caller to
 * print. A request for help goes through a table that pairs a command with its raw text, then
 * through a substitution that puts real default values and limits where the text has names in
 * braces. The substituted numbers so stay in step with the constants and initial values they are
 * taken from. The table is constant and each string is made afresh, so calls share nothing that
 * changes and may come in any order.
 */
#include "cli/UsageText.h"

#include "engine/ValueText.h"
#include "res/Version.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace {

// One row of the help table. Both members are plain constants, an enumerator and a pointer to a
// literal, so the rows need no constructor to run and the text lives as long as the program. The
// characters are read-only, so a row is never filled in place: Composed works on a copy.
struct Usage {
    // The key UsageText searches by. Each command has one row: the search stops at the first
    // match, so a second row for the same command would never be shown. None keys the general
    // text, which lists the commands and the exit statuses.
    Command command;
    // The text; each {name} in it stands for a default value (see Composed).
    const char* text;
};

const Usage Usages[] = {
    {Command::Find,
     "Usage: sondar-cli find [--wait SECONDS] [--format table|json|csv] [--local ADDRESS]...\n"
     "                       [--watch [--every SECONDS]] [--codepage N]\n"
     "                       [--target RANGE]... [--targets-file FILE] [--rate N]\n"
     "                       [--allow-large] [--no-broadcast]\n"
     "\n"
     "Broadcasts the discovery request from UDP port 23 of every local IPv4 address\n"
     "(or of each --local ADDRESS), listens --wait seconds (default 3) and prints the\n"
     "devices in the order they answered, each MAC address once.\n"
     "\n"
     "Routers do not pass the broadcast on. To find devices behind one, --target\n"
     "also sends the request to each address of RANGE by unicast (from UDP port 23\n"
     "of the local address the host's routing uses for it): at most --rate requests\n"
     "a second over all the ranges, in an order spread over them, and a second one,\n"
     "at least half a second later, to each address that has not answered; --wait\n"
     "counts from the last request. A sweep asks at most {target-limit} addresses ({large-limit}\n"
     "with --allow-large); more is refused before anything is sent. A device\n"
     "that answered from outside every local subnet is listed as routed, with the\n"
     "local address that reached it. Every request is a datagram a firewall or an\n"
     "intrusion alarm may count: lower --rate for slow links, busy routers and\n"
     "networks that watch for scans.\n"
     "\n"
     "  --wait SECONDS     how long to listen (default {wait}); fractions allowed\n"
     "  --format FORMAT    table (default), json (one array) or csv (RFC 4180)\n"
     "  --local ADDRESS    send and listen on this local address only; repeatable\n"
     "  --watch            keep listening until interrupted, printing each new device\n"
     "                     as it answers (with --format json: one object per line)\n"
     "  --every SECONDS    with --watch: send the request again every SECONDS; each\n"
     "                     device that appears (or is back) and each that missed\n"
     "                     three requests in a row (gone) is a line, its event first\n"
     "                     (appeared or gone; with --format json an event member)\n"
     "  --codepage N       the code page of the descriptions: 1252 (default), 1250,\n"
     "                     1251, 437, 850, 866, 28591 or 65001\n"
     "  --target RANGE     also ask by unicast each address of RANGE: an address\n"
     "                     (10.20.0.5), a CIDR block (10.20.0.0/22; its network and\n"
     "                     broadcast addresses are skipped) or a range\n"
     "                     (10.20.0.10-10.20.0.99); repeatable\n"
     "  --targets-file FILE  the ranges of FILE, one a line (# starts a comment)\n"
     "  --rate N           unicast requests a second, 1 to {max-rate} (default {rate})\n"
     "  --allow-large      ask up to {large-limit} addresses\n"
     "  --no-broadcast     send no broadcast: ask the ranges alone\n"},
    {Command::Get,
     "Usage: sondar-cli get (DEVICE... | --all) [--format table|json|csv|plan]\n"
     "                      [--parallel N] [--wait SECONDS] [--local ADDRESS]...\n"
     "                      [--timeout SECONDS] [--no-discovery] [--target RANGE]...\n"
     "                      [--targets-file FILE] [--rate N] [--allow-large]\n"
     "                      [--no-broadcast]\n"
     "\n"
     "Finds DEVICE (an IPv4 address, or a MAC address such as 00-1A-2B-3C-4D-5E or\n"
     "00:1a:2b:3c:4d:5e) by the discovery, reads its IP settings over JSON-RPC and\n"
     "prints the mode (dhcp or static) and the address, netmask and gateway.\n"
     "\n"
     "Several DEVICEs, or --all, are read side by side once the discovery has\n"
     "ended (devices at one address one after another), then printed together in\n"
     "the order given (--all: the order they answered): a table with a line per\n"
     "device, one JSON array, or CSV rows. A device that cannot be read is told on\n"
     "standard error and left out; the exit status is that of the first of them.\n"
     "\n"
     "  --all              every configurable device that answers the discovery\n"
     "  --format FORMAT    table (default), json, csv (RFC 4180), or plan: the\n"
     "                     devices' present settings as a plan for apply\n"
     "                     (sondar-cli get --all --format plan > site.csv; later,\n"
     "                     sondar-cli apply site.csv puts them back as they are)\n"
     "  --parallel N       devices read at once, 1 to {max-parallel} (default {parallel})\n"
     "  --wait SECONDS     how long the discovery listens (default {wait})\n"
     "  --local ADDRESS    search from this local address only; repeatable\n"
     "  --timeout SECONDS  the limit of connecting and of the answer (by default\n"
     "                     {connect} s to connect and {answer} s for the answer)\n"
     "  --no-discovery     skip the discovery: each DEVICE must be an IPv4 address,\n"
     "                     and its version is not checked (not with --all, nor\n"
     "                     with --format plan)\n"
     "  --target, --targets-file, --rate, --allow-large, --no-broadcast: the\n"
     "                     discovery also asks these ranges by unicast, as for find\n"},
    {Command::Set,
     "Usage: sondar-cli set DEVICE (--dhcp | --static ADDRESS[/PREFIX] [--netmask MASK]\n"
     "                      [--gateway GATEWAY]) [--no-reboot] [--format table|json]\n"
     "                      [--wait SECONDS] [--local ADDRESS]... [--timeout SECONDS]\n"
     "                      [--no-discovery] [--target RANGE]... [--targets-file FILE]\n"
     "                      [--rate N] [--allow-large] [--no-broadcast]\n"
     "\n"
     "Reads DEVICE's IP settings, writes them changed as given (what is not given\n"
     "stays as the device has it) and reboots the device unless it refused them.\n"
     "Every value is checked before anything is sent. Then it prints where the\n"
     "settings were written and whether the device reboots, and a line per value\n"
     "that changed, old -> new (no value changed: a line that says so).\n"
     "\n"
     "  --dhcp             obtain the address automatically\n"
     "  --static ADDRESS   use this address; /PREFIX gives the netmask (/24)\n"
     "  --netmask MASK     the netmask, contiguous (255.255.255.0)\n"
     "  --gateway GATEWAY  0.0.0.0 (none) or an address inside the subnet\n"
     "  --no-reboot        write the settings, but send no reboot\n"
     "  --format FORMAT    table (default), or json: one object with ip, mac,\n"
     "                     before and after (mode, address, netmask, gateway)\n"
     "                     and rebooted\n"
     "  --wait, --local, --timeout, --no-discovery, --target, --targets-file,\n"
     "  --rate, --allow-large, --no-broadcast: as for get\n"},
    {Command::Reboot,
     "Usage: sondar-cli reboot DEVICE [--wait SECONDS] [--local ADDRESS]...\n"
     "                         [--timeout SECONDS] [--no-discovery] [--target RANGE]...\n"
     "                         [--targets-file FILE] [--rate N] [--allow-large]\n"
     "                         [--no-broadcast]\n"
     "\n"
     "Asks DEVICE to reboot.\n"
     "\n"
     "  --wait, --local, --timeout, --no-discovery, --target, --targets-file,\n"
     "  --rate, --allow-large, --no-broadcast: as for get\n"},
    {Command::Apply,
     "Usage: sondar-cli apply PLAN [--dry-run] [--parallel N] [--wait SECONDS]\n"
     "                        [--verify-wait SECONDS] [--format table|json] [--no-reboot]\n"
     "                        [--undo FILE] [--local ADDRESS]... [--timeout SECONDS]\n"
     "                        [--target RANGE]... [--targets-file FILE] [--rate N]\n"
     "                        [--allow-large] [--no-broadcast]\n"
     "\n"
     "Gives many devices their IP settings from PLAN, a CSV file (- for standard\n"
     "input; UTF-8, or UTF-16 with its byte order mark; separated by commas, or by\n"
     "semicolons or tabs as spreadsheets save it) whose heading row names the\n"
     "columns mac, mode, address, netmask and gateway:\n"
     "\n"
     "  mac,mode,address,netmask,gateway\n"
     "  00-1A-2B-3C-4D-5E,static,10.1.2.50,255.255.255.0,10.1.2.1\n"
     "  00-1A-2B-3C-4D-5F,dhcp,,,\n"
     "\n"
     "The whole plan is checked first, with the rules of set; a static row gives\n"
     "all three addresses (gateway 0.0.0.0 for none). One discovery finds the\n"
     "devices by MAC address; each is read, and unless it has the planned\n"
     "settings already, written and rebooted as by set. A discovery repeated\n"
     "every half second then watches each one go away and come back, and its\n"
     "settings are read back. Devices not in the plan are left alone. The report\n"
     "has a line per plan row and per device not in the plan, with its outcome:\n"
     "\n"
     "  verified        seen away after its reboot, back as planned, and its\n"
     "                  settings read back are the planned ones\n"
     "  unchanged       it had the planned settings: not written, not rebooted\n"
     "  reverted        back, but its settings read back differ from the plan\n"
     "  lost            not back as planned within --verify-wait\n"
     "  applied         written and its reboot answered, not verified (--no-reboot,\n"
     "                  an interruption, or its restart was not seen)\n"
     "  refused         it refused the settings, or the reboot; or a dhcp row, and\n"
     "                  its own addresses are unreadable: nothing written\n"
     "  unreachable, unreadable: no answer, or not one that can be read\n"
     "  written-not-rebooted  interrupted (or stopped) after its settings were\n"
     "                  sent, before its reboot: they take effect at its next restart\n"
     "  not-started     interrupted before its settings were sent\n"
     "  address-in-use, not-found, not-configurable: nothing was sent to it\n"
     "  not-in-plan     answered, not in the plan: left alone\n"
     "  would-apply     --dry-run: what would be written\n"
     "\n"
     "Running the same plan again redoes only what is not done. Ctrl+C (or\n"
     "SIGTERM) stops it safely: no new request is sent, requests already sent\n"
     "get their answers, and the report is printed (a second Ctrl+C ends at once\n"
     "with what is known).\n"
     "\n"
     "  --dry-run              find and read the devices and report what would be\n"
     "                         sent to whom; nothing but the discovery request,\n"
     "                         config.get (and, as root, ARP probes of the new\n"
     "                         addresses) is sent\n"
     "  --parallel N           devices handled at once, 1 to {max-parallel} (default {parallel})\n"
     "  --wait SECONDS         how long the discovery listens before anything is\n"
     "                         sent (default {wait})\n"
     "  --verify-wait SECONDS  how long the devices have to answer after their\n"
     "                         reboot (default {verify-wait})\n"
     "  --format FORMAT        table (default) or json\n"
     "  --no-reboot            write the settings, but send no reboot (and verify\n"
     "                         nothing)\n"
     "  --undo FILE            before each device's first write, add a plan row with\n"
     "                         its present settings to FILE (the heading first);\n"
     "                         sondar-cli apply FILE puts them back\n"
     "  --local, --timeout, --target, --targets-file, --rate, --allow-large,\n"
     "  --no-broadcast: as for get\n"
     "\n"
     "Exit status 0 when every plan row ended verified or unchanged (applied with\n"
     "--no-reboot, would-apply with --dry-run), 1 when any did not, 2 for a\n"
     "rejected plan, 130 after Ctrl+C and 143 after SIGTERM.\n"},
    {Command::Serve,
     "Usage: sondar-cli serve [--listen ADDRESS:PORT] [--every SECONDS]\n"
     "                        [--token-file FILE] [--local ADDRESS]... [--wait SECONDS]\n"
     "                        [--timeout SECONDS] [--parallel N] [--verify-wait SECONDS]\n"
     "                        [--codepage N] [--target RANGE]... [--targets-file FILE]\n"
     "                        [--rate N] [--allow-large] [--no-broadcast]\n"
     "\n"
     "Serves a web page and a JSON API for commissioning from a phone, a tablet or\n"
     "a desktop browser: the devices as they answer (the discovery is repeated\n"
     "every --every seconds), a device's settings read and changed, and plans\n"
     "applied and verified as by apply. The first line printed is the page's\n"
     "address with its access token; every request must carry that token.\n"
     "Runs until Ctrl+C or SIGTERM (an apply under way is stopped as apply stops).\n"
     "\n"
     "  --listen ADDRESS:PORT  where to serve (default 127.0.0.1:8023); give the\n"
     "                         address of the interface the browser reaches\n"
     "  --every SECONDS        send the discovery request again every SECONDS\n"
     "                         (default {every}); a device that missed three in a\n"
     "                         row is gone\n"
     "  --token-file FILE      the access token: the first line of FILE, which only\n"
     "                         its owner may read (mode 0600); by default a new\n"
     "                         random token each start\n"
     "  --wait SECONDS         how long a device's read, write or reboot, and an\n"
     "                         apply, listen to the discovery first (default {wait})\n"
     "  --local, --timeout, --parallel, --verify-wait, --codepage, --target,\n"
     "  --targets-file, --rate, --allow-large, --no-broadcast: as for find, get\n"
     "                         and apply (each repeated discovery sweeps again)\n"},
    {Command::Cleanup,
     "Usage: sondar-cli cleanup\n"
     "\n"
     "Takes back what killed runs of sondar-cli left on this host, and prints a\n"
     "line for each change taken back (or that there was nothing to take back).\n"
     "It sends nothing.\n"
     "\n"
     "On Linux, to reach a device by its MAC address, sondar-cli fixes the host's\n"
     "neighbour entry of a device that shares its address with others, and for a\n"
     "device outside the local subnets also borrows an address with a route to it.\n"
     "Each change is recorded under /run/sondar-cli before it is made, and taken\n"
     "back when the device is done. After a run that was killed (SIGKILL), every\n"
     "command first takes back what it left in the same network namespace, and says\n"
     "so on standard error; cleanup does only that. What running sondar-cli\n"
     "processes hold is left alone. The Windows build changes nothing on the host.\n"
     "\n"
     "Exit status 0, or 8 when a change could not be taken back (without the right\n"
     "to change the network: run it as root).\n"},
    {Command::None,
     "Usage: sondar-cli COMMAND [OPTION]...\n"
     "       sondar-cli --version | --help | COMMAND --help\n"
     "\n"
     "Finds the devices on the local networks, and reads and changes their IP settings.\n"
     "\n"
     "Commands:\n"
     "  find               list the devices that answer the discovery\n"
     "  get DEVICE...      print devices' IP settings (get --all: every device's)\n"
     "  set DEVICE ...     change a device's IP settings and reboot it\n"
     "  reboot DEVICE      reboot a device\n"
     "  apply PLAN         give many devices their settings from a CSV plan\n"
     "  serve              serve a web page and a JSON API doing all of this\n"
     "  cleanup            take back what a killed run left on this host\n"
     "\n"
     "DEVICE is an IPv4 address (10.1.2.3) or a MAC address (00-1A-2B-3C-4D-5E).\n"
     "\n"
     "Exit statuses:\n"
     "  0  done\n"
     "  1  apply: a row of the plan did not end as asked\n"
     "  2  bad command line, invalid value or plan: nothing was sent to any device\n"
     "  3  the device refused the settings (no reboot was sent) or the reboot\n"
     "  4  no answer: connection refused or timed out, or an empty answer\n"
     "  5  an answer that is not readable settings\n"
     "  6  the device was not found, or its version cannot be configured\n"
     "  7  the discovery sockets could not be opened\n"
     "  8  the device cannot be reached safely by its MAC address: nothing (more)\n"
     "     was sent to it; cleanup: a change could not be taken back\n"
     "  130, 143  set or apply interrupted (Ctrl+C, SIGTERM): nothing more was\n"
     "     written, and what was done is reported\n"},
};

// `text` with each {name} replaced by the default value it names.
std::string Composed(const char* text)
{
    // A default-constructed command line, made only to read its initial values from. Changing one
    // of the initial values used below therefore changes the help with no edit here. Being const
    // and without an initializer, it compiles only while CommandLine has a constructor of its own
    // or initial values for its plain members.
    const CommandLine defaults;
    // Each name, braces included, with the text put in its place. The braces keep names that end
    // alike apart: "{rate}" does not occur in "{max-rate}", where "max-" stands between the brace
    // and the word. So the order of the pairs does not matter, as long as no value itself holds a
    // name. Limits kept in milliseconds go through SecondsText, as the help speaks of seconds;
    // counts and rates go through std::to_string. The values are owned strings, since a bare
    // pointer into a temporary would dangle. A new name in a text needs its pair here.
    const std::pair<const char*, std::string> values[] = {
        {"{wait}", SecondsText(defaults.waitMs)},
        {"{connect}", SecondsText(defaults.connectLimitMs)},
        {"{answer}", SecondsText(defaults.answerLimitMs)},
        {"{parallel}", std::to_string(defaults.parallel)},
        {"{max-parallel}", std::to_string(MaxParallel)},
        {"{verify-wait}", SecondsText(defaults.verifyWaitMs)},
        {"{every}", SecondsText(ServeEveryMs)},
        {"{rate}", std::to_string(DefaultSweepRate)},
        {"{max-rate}", std::to_string(MaxSweepRate)},
        {"{target-limit}", std::to_string(TargetLimit)},
        {"{large-limit}", std::to_string(LargeTargetLimit)},
    };
    // A copy, since the table's text is constant and serves later calls too. The passes below all
    // edit this one string, so a later pair searches text in which the earlier values already
    // stand.
    std::string composed = text;
    // Every pair is tried on every text, though no text uses all the names: one that does not
    // occur is simply not found. The reboot text has none and comes out unchanged. The reverse
    // goes unnoticed: a name in a text without a pair here, such as a misspelt one, is printed
    // with its braces.
    for (const auto& [name, value] : values) {
        // Replaces each occurrence of the name, not just the first: the find text has
        // {large-limit} more than once. The step expression runs after the replacement, so the
        // search goes on behind the value just put in. With "(default {wait})" and a value of "3",
        // the name is found at 9, its 6 characters become one, and the search resumes at 10, on
        // the closing parenthesis. A value that held its own name could therefore not loop
        // forever. An empty name would: it matches at every position.
        for (std::size_t at = composed.find(name); at != std::string::npos; at = composed.find(name, at + value.size()))
            composed.replace(at, std::strlen(name), value);
    }
    // Each text in the table ends with a newline, which the substitution leaves alone. Lines are
    // not wrapped again, so a line's printed width depends on its values: "{target-limit}" takes
    // 14 characters in the table, but in the output only as many as its number has digits. Judge
    // the line breaks in the table with the values in place.
    return composed;
}

}  // namespace

// Gives a text for whatever value it is passed: the command's own when a row matches, else the
// general one. The caller needs no check for a command without a row. Only the chosen row is
// composed, and the result is the caller's own string.
std::string UsageText(Command command)
{
    // A plain search from the top, so the rows need not follow the order of the enumerators. For
    // Command::Set it passes find and get and composes the third row. Command::None is matched
    // here too, at the last row, and does not need the fallback below.
    for (const Usage& usage : Usages) {
        if (usage.command == command)
            return Composed(usage.text);
    }
    // Reached only for a command without a row, such as one added to Command but not to the table.
    // Eight rows give the index 8 - 1 = 7, the row for None. The index follows the table as it
    // grows, but goes by position and not by command, so a row put after None's would become the
    // fallback.
    return Composed(Usages[std::size(Usages) - 1].text);
}

// The first piece is made a std::string because + does not join two character pointers. The
// newline is included, as in the usage texts, so the result can be printed as it is. The version
// comes from a macro, so a change to it shows only once this file is compiled again.
std::string VersionLine() { return std::string("sondar-cli ") + SONDAR_VERSION_TEXT + "\n"; }
