// The record of one change that sondar-cli makes to the host to reach a
// device by its MAC address (a pinned neighbour entry, a borrowed address
// with its route), written before the change and removed once it is taken
// back: what a later run needs to take it back when this one was killed.
// Its text form, and the words that name the change in a sentence.
// Addresses in network byte order, MAC addresses in MacKey form; no
// platform header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class HostChangeKind {
    PinnedNeighbour,  // the neighbour entry of `address` fixed to `mac`
    BorrowedAddress,  // `address` added as a /32, with a host route to `deviceAddress` from it
};

// A process as the system knows it: its id, and when it started (clock
// ticks after boot), so that a later process given the same id is not
// taken for it.
struct ProcessIdentity {
    uint64_t pid = 0;
    uint64_t startTime = 0;
};

// A network namespace: the device and inode of its file.
struct NamespaceIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The neighbour entry that was there before a pin: to be put back.
struct PriorNeighbour {
    uint64_t mac = 0;
    int state = 0;  // the system's state number of the entry
};

struct HostChangeRecord {
    HostChangeKind kind = HostChangeKind::PinnedNeighbour;
    ProcessIdentity owner;
    NamespaceIdentity netns;  // where the change was made: taken back only there
    int interfaceIndex = 0;
    std::string interfaceName;  // for the sentence that names the change
    uint32_t address = 0;
    uint32_t deviceAddress = 0;           // BorrowedAddress
    uint64_t mac = 0;                     // PinnedNeighbour
    std::optional<PriorNeighbour> before;  // PinnedNeighbour: nothing when there was no entry
};

// The record as text: a first line naming the format, then one "name value"
// line each.
std::string FormatHostChangeRecord(const HostChangeRecord& record);
// The record a text holds; nothing for a text that is not a whole, valid
// record of this format (a damaged or foreign file).
std::optional<HostChangeRecord> ParseHostChangeRecord(const std::string& text);

// "the neighbour entry of 10.1.2.3 on eth0 fixed to 00-1A-2B-3C-4D-5E",
// "the address 10.1.2.4 borrowed on eth0 with the route to 10.1.2.3".
std::string HostChangeText(const HostChangeRecord& record);

// What /proc/PID/stat tells of a process: its state letter and its start
// time; nothing for a text that is not such a line.
struct ProcessStat {
    char state = 0;
    uint64_t startTime = 0;
};
std::optional<ProcessStat> ParseProcessStat(const std::string& text);
