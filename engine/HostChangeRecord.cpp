/*
 * Converts a record of a change to the host's network state into lines of text and back, words it
 * as a phrase for a message, and picks a process's state and start time out of its stat text.
 * Writer and parser both follow the KindNames table: heading, kind, then that kind's lines in the
 * table's order. Parsing is strict, so a missing, extra, reordered or malformed line yields no
 * record at all.
 */
#include "engine/HostChangeRecord.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <charconv>
#include <map>
#include <vector>

namespace {

const char* const Heading = "sondar-cli host change 1";

struct KindName {
    HostChangeKind kind;
    const char* name;
    // The lines of this kind after the kind, in the order they are written.
    std::vector<std::string> lines;
};

// A line name added here also needs a branch in ParseLine, or records of that kind are all
// rejected when read, and an entry in the map of FormatHostChangeRecord, or values.at throws.
// Changing the order changes the format, since the parser expects the lines in this order.
const KindName KindNames[] = {
    {HostChangeKind::PinnedNeighbour, "neighbour", {"owner", "netns", "interface", "address", "mac", "before"}},
    {HostChangeKind::BorrowedAddress, "borrowed-address", {"owner", "netns", "interface", "address", "device"}},
};

const KindName& NamesOf(HostChangeKind kind)
{
    for (const KindName& entry : KindNames) {
        if (entry.kind == kind)
            return entry;
    }
    return KindNames[0];
}

// Decimal digits only, no sign, up to the largest 64-bit number.
std::optional<uint64_t> ParseDecimal(const std::string& text)
{
    uint64_t value = 0;
    const char* const end = text.data() + text.size();
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The error covers a number too large for 64 bits; stopping before the end covers trailing
    // text, as in "12x".
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// "A B": two decimal numbers.
bool ParsePair(const std::string& text, uint64_t& first, uint64_t& second)
{
    const std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    // Only the first space splits, so in "1 2 3" the second part is "2 3", which ParseDecimal
    // refuses. Both outputs stay untouched unless both numbers are good.
    const std::optional<uint64_t> a = ParseDecimal(text.substr(0, space));
    const std::optional<uint64_t> b = ParseDecimal(text.substr(space + 1));
    if (!a || !b)
        return false;
    first = *a;
    second = *b;
    return true;
}

// The cast keeps bytes from 0x80 up allowed; as a signed char they would be negative and fail the
// comparison. Spaces and control characters are refused.
bool IsNameCharacter(char c) { return static_cast<unsigned char>(c) > ' ' && c != 0x7F; }

// "INDEX NAME": an interface's index (1 and up) and its name, one word.
bool ParseInterface(const std::string& text, HostChangeRecord& record)
{
    const std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    const std::optional<uint64_t> index = ParseDecimal(text.substr(0, space));
    const std::string name = text.substr(space + 1);
    // The upper bound is the largest 32-bit int, so the cast below cannot change the value.
    if (!index || *index == 0 || *index > 0x7FFFFFFF || name.empty())
        return false;
    for (char c : name) {
        if (!IsNameCharacter(c))
            return false;
    }
    record.interfaceIndex = static_cast<int>(*index);
    record.interfaceName = name;
    return true;
}

bool ParseAddress(const std::string& text, uint32_t& address)
{
    const std::optional<uint32_t> parsed = ParseDottedText(text.c_str());
    address = parsed.value_or(0);
    return parsed.has_value();
}

bool ParseMac(const std::string& text, uint64_t& mac)
{
    const std::optional<uint64_t> parsed = ParseMacAddress(text);
    mac = parsed.value_or(0);
    return parsed.has_value();
}

// "none", or "MAC STATE".
bool ParseBefore(const std::string& text, std::optional<PriorNeighbour>& before)
{
    if (text == "none")
        return true;
    const std::size_t space = text.find(' ');
    PriorNeighbour prior;
    const std::optional<uint64_t> state =
        space == std::string::npos ? std::nullopt : ParseDecimal(text.substr(space + 1));
    // Without a space `state` is empty, and this test returns before ParseMac is tried.
    if (!state || *state > 0xFFFF || !ParseMac(text.substr(0, space), prior.mac))
        return false;
    prior.state = static_cast<int>(*state);
    before = prior;
    return true;
}

// A failed line may already have written part of its value into `record`, so the caller has to
// drop the record on false. An owner with process id 0 is refused although it parses.
bool ParseLine(const std::string& name, const std::string& value, HostChangeRecord& record)
{
    if (name == "owner")
        return ParsePair(value, record.owner.pid, record.owner.startTime) && record.owner.pid != 0;
    if (name == "netns")
        return ParsePair(value, record.netns.device, record.netns.inode);
    if (name == "interface")
        return ParseInterface(value, record);
    if (name == "address")
        return ParseAddress(value, record.address);
    if (name == "device")
        return ParseAddress(value, record.deviceAddress);
    if (name == "mac")
        return ParseMac(value, record.mac);
    if (name == "before")
        return ParseBefore(value, record.before);
    return false;
}

std::string BeforeText(const std::optional<PriorNeighbour>& before)
{
    return before ? MacKeyAscii(before->mac) + " " + std::to_string(before->state) : "none";
}

}  // namespace

std::string FormatHostChangeRecord(const HostChangeRecord& record)
{
    const KindName& names = NamesOf(record.kind);
    // Values are prepared for both kinds; the table's line names then select which are written and
    // in what order.
    const std::map<std::string, std::string> values = {
        {"owner", std::to_string(record.owner.pid) + " " + std::to_string(record.owner.startTime)},
        {"netns", std::to_string(record.netns.device) + " " + std::to_string(record.netns.inode)},
        {"interface", std::to_string(record.interfaceIndex) + " " + record.interfaceName},
        {"address", DottedText(record.address)},
        {"device", DottedText(record.deviceAddress)},
        {"mac", MacKeyAscii(record.mac)},
        {"before", BeforeText(record.before)},
    };
    std::string text = std::string(Heading) + "\nkind " + names.name + "\n";
    for (const std::string& name : names.lines)
        text += name + " " + values.at(name) + "\n";
    return text;
}

std::optional<HostChangeRecord> ParseHostChangeRecord(const std::string& text)
{
    // Every line ends with a newline: a record cut short is no record.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    std::vector<std::string> lines;
    // An empty line is kept as an empty entry, so a stray blank line makes the count below wrong
    // and the record is refused.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() < 2 || lines[0] != Heading)
        return std::nullopt;
    HostChangeRecord record;
    const KindName* names = nullptr;
    for (const KindName& entry : KindNames) {
        if (lines[1] == std::string("kind ") + entry.name)
            names = &entry;
    }
    // The 2 stands for the heading and the kind line: a "neighbour" record has exactly 8 lines, a
    // "borrowed-address" record 7. This also keeps lines[i + 2] in range below.
    if (!names || lines.size() != names->lines.size() + 2)
        return std::nullopt;
    record.kind = names->kind;
    for (std::size_t i = 0; i < names->lines.size(); ++i) {
        const std::string& line = lines[i + 2];
        const std::string& name = names->lines[i];
        // The name must be followed by a space: "owner 12 34" passes "12 34" to ParseLine. The
        // comparison comes first, so substr never starts beyond the line's end.
        if (line.compare(0, name.size() + 1, name + " ") != 0 || !ParseLine(name, line.substr(name.size() + 1), record))
            return std::nullopt;
    }
    return record;
}

std::string HostChangeText(const HostChangeRecord& record)
{
    if (record.kind == HostChangeKind::BorrowedAddress)
        return "the address " + DottedText(record.address) + " borrowed on " + record.interfaceName +
               " with the route to " + DottedText(record.deviceAddress);
    return "the neighbour entry of " + DottedText(record.address) + " on " + record.interfaceName + " fixed to " +
           MacKeyAscii(record.mac);
}

std::optional<ProcessStat> ParseProcessStat(const std::string& text)
{
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses,
    // so the fields are counted from its last ')'. The start time is the
    // 22nd field, the 20th after the name.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::vector<std::string> after;
    // Stops at the 20 fields needed. If a field runs to the end of the text, `end` is npos, substr
    // takes the rest and the next search finds nothing, which ends the loop.
    for (std::size_t start = text.find_first_not_of(" \n", close + 1); start != std::string::npos && after.size() < 20;) {
        const std::size_t end = text.find_first_of(" \n", start);
        after.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(" \n", end);
    }
    // Entry 0 is field 3, the one-letter state, so entry 19 is field 22. For "7 (a) b) S 1 ..."
    // the last ')' makes entry 0 "S", not "b)".
    if (after.size() < 20 || after[0].size() != 1)
        return std::nullopt;
    const std::optional<uint64_t> start = ParseDecimal(after[19]);
    if (!start)
        return std::nullopt;
    return ProcessStat{after[0][0], *start};
}
