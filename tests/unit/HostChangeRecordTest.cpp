// The record of a change to the host as text, read back, and what a damaged
// record or a process's stat line gives.
#include "engine/HostChangeRecord.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result is dereferenced unchecked, so only well-formed dotted text may be passed.
uint32_t Ip(const char* text) { return *ParseDottedText(text); }

// These values are the ones spelled out in PinText, so a change here needs the same change there.
// Without `before` the record holds no earlier entry.
HostChangeRecord Pin(std::optional<PriorNeighbour> before)
{
    HostChangeRecord record;
    record.kind = HostChangeKind::PinnedNeighbour;
    // The largest 64-bit value, to show that the start time is written and read without loss.
    record.owner = {4242, 18446744073709551615u};
    record.netns = {4, 4026532281u};
    record.interfaceIndex = 7;
    record.interfaceName = "veth-a:1";
    record.address = Ip("10.77.1.100");
    record.mac = 0x001A2B3C4D0Au;
    record.before = before;
    return record;
}

// The other kind: it fills deviceAddress and leaves mac and before at their defaults.
HostChangeRecord Borrow()
{
    HostChangeRecord record;
    record.kind = HostChangeKind::BorrowedAddress;
    // A start time of 0 and a device of 0 are valid and must read back, whereas a process id of 0
    // is refused as damage.
    record.owner = {1, 0};
    record.netns = {0, 1};
    record.interfaceIndex = 2147483647;
    record.interfaceName = "eth0";
    record.address = Ip("10.77.9.99");
    record.deviceAddress = Ip("10.77.9.100");
    return record;
}

// Compares field by field, so a failure names the field that was lost on the way.
void ExpectSame(const HostChangeRecord& a, const HostChangeRecord& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.owner.pid, b.owner.pid);
    EXPECT_EQ(a.owner.startTime, b.owner.startTime);
    EXPECT_EQ(a.netns.device, b.netns.device);
    EXPECT_EQ(a.netns.inode, b.netns.inode);
    EXPECT_EQ(a.interfaceIndex, b.interfaceIndex);
    EXPECT_EQ(a.interfaceName, b.interfaceName);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.deviceAddress, b.deviceAddress);
    EXPECT_EQ(a.mac, b.mac);
    // Stops here when only one side has an earlier entry, since the lines below dereference both.
    ASSERT_EQ(a.before.has_value(), b.before.has_value());
    if (a.before) {
        EXPECT_EQ(a.before->mac, b.before->mac);
        EXPECT_EQ(a.before->state, b.before->state);
    }
}

// The exact text, in the one order of lines that the parser takes. The damaged records below are
// made from it by small changes.
const char* const PinText = "sondar-cli host change 1\n"
                            "kind neighbour\n"
                            "owner 4242 18446744073709551615\n"
                            "netns 4 4026532281\n"
                            "interface 7 veth-a:1\n"
                            "address 10.77.1.100\n"
                            "mac 00-1A-2B-3C-4D-0A\n"
                            "before 00-1A-2B-3C-4D-0B 2\n";

}  // namespace

TEST(HostChangeRecordTest, EachKindReadsBackAsWritten)
{
    const HostChangeRecord pin = Pin(PriorNeighbour{0x001A2B3C4D0Bu, 2});
    EXPECT_EQ(FormatHostChangeRecord(pin), PinText);
    EXPECT_EQ(FormatHostChangeRecord(Borrow()), "sondar-cli host change 1\n"
                                                "kind borrowed-address\n"
                                                "owner 1 0\n"
                                                "netns 0 1\n"
                                                "interface 2147483647 eth0\n"
                                                "address 10.77.9.99\n"
                                                "device 10.77.9.100\n");
    // An earlier entry whose mac is 0 must come back as an entry, not as none, so both forms are
    // in the list.
    for (const HostChangeRecord& record : {pin, Pin(std::nullopt), Pin(PriorNeighbour{0, 128}), Borrow()}) {
        const std::optional<HostChangeRecord> read = ParseHostChangeRecord(FormatHostChangeRecord(record));
        ASSERT_TRUE(read) << FormatHostChangeRecord(record);
        ExpectSame(*read, record);
    }
}

TEST(HostChangeRecordTest, ADamagedOrForeignRecordIsNone)
{
    const std::string whole = PinText;
    // Changes the first match only. When `from` does not occur, find gives npos and replace
    // throws, so a mistyped row fails the test instead of passing unnoticed.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        return text.replace(text.find(from), from.size(), to);
    };
    // The number rows sit just past a limit: 18446744073709551616 is one more than 64 bits hold,
    // and 65536 one more than 16 bits hold. Signs, doubled spaces and a carriage return are
    // refused too, so a record has one spelling only.
    const std::vector<std::string> damaged = {
        "",
        whole.substr(0, whole.size() - 1),             // cut short: no final newline
        whole.substr(0, whole.find("before")),         // a line missing
        whole + "before none\n",                       // a line too many
        replaced("host change 1", "host change 2"),    // another format
        replaced("kind neighbour", "kind route"),
        replaced("kind neighbour", "kind borrowed-address"),  // the lines of the other kind
        replaced("owner 4242 ", "owner 0 "),
        replaced("owner 4242 ", "owner -4242 "),
        replaced("owner 4242 18446744073709551615", "owner 4242 18446744073709551616"),
        replaced("owner 4242 18446744073709551615", "owner 4242"),
        replaced("netns 4 ", "netns +4 "),
        replaced("interface 7 veth-a:1", "interface 0 veth-a:1"),
        replaced("interface 7 veth-a:1", "interface 7 veth a"),
        replaced("interface 7 veth-a:1", "interface 7 "),
        replaced("address 10.77.1.100", "address 10.77.1.256"),
        replaced("mac 00-1A-2B-3C-4D-0A", "mac 00-1A-2B-3C-4D"),
        replaced("before 00-1A-2B-3C-4D-0B 2", "before 00-1A-2B-3C-4D-0B"),
        replaced("before 00-1A-2B-3C-4D-0B 2", "before 00-1A-2B-3C-4D-0B 65536"),
        replaced("before 00-1A-2B-3C-4D-0B 2", "before nothing"),
        replaced("address 10.77.1.100\nmac", "mac 00-1A-2B-3C-4D-0A\naddress 10.77.1.100\nmac"),  // out of order
        replaced("mac 00-1A", "mac  00-1A"),
        replaced("\n", "\r\n"),
    };
    for (const std::string& text : damaged)
        EXPECT_FALSE(ParseHostChangeRecord(text)) << text;
    // The unchanged text still parses, which shows that the rows above were refused for their
    // damage and not for something in the text they share.
    EXPECT_TRUE(ParseHostChangeRecord(whole));
}

TEST(HostChangeRecordTest, TheChangeInWords)
{
    // The sentence names the address, the interface and the new mac; the earlier entry plays no
    // part in it.
    EXPECT_EQ(HostChangeText(Pin(std::nullopt)),
              "the neighbour entry of 10.77.1.100 on veth-a:1 fixed to 00-1A-2B-3C-4D-0A");
    EXPECT_EQ(HostChangeText(Borrow()), "the address 10.77.9.99 borrowed on eth0 with the route to 10.77.9.100");
}

TEST(HostChangeRecordTest, AProcessStatLineGivesItsStateAndStart)
{
    // What follows the state letter in a stat line. The start time is field 22 of the whole line,
    // the nineteenth value here, and the leading space lets the text be joined to the state.
    const std::string rest = " 1 1 1 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 987654321 1000 10";
    const auto stat = ParseProcessStat("4242 (sondar-cli) S" + rest);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->startTime, 987654321u);
    // A name with spaces and parentheses does not shift the fields.
    const auto odd = ParseProcessStat("4243 (a) b (c) Z" + rest + "\n");
    ASSERT_TRUE(odd);
    // The name ends at the last closing parenthesis. Ending it at the first would take "b" for the
    // state.
    EXPECT_EQ(odd->state, 'Z');
    EXPECT_EQ(odd->startTime, 987654321u);
    // Cuts the line before its start time and ends it with -1, so the field is present but
    // negative.
    const std::string negativeStart = "4242 (x) S" + rest.substr(0, rest.rfind(" 987")) + " -1";
    // In order: no text, a name without parentheses, too few fields, a state of two letters, and
    // the negative start.
    const std::vector<std::string> bad = {"", "4242 sondar-cli S" + rest, "4242 (sondar-cli) S 1 1 1",
                                          "4242 (x) SS" + rest, negativeStart};
    for (const std::string& text : bad)
        EXPECT_FALSE(ParseProcessStat(text)) << text;
}
