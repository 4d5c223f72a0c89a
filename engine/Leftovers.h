// What earlier runs of sondar-cli that were killed left changed on the host
// (HostChangeRecord), taken back by the next run before its work and by
// `sondar-cli cleanup`, and what a user is told of it. No platform header.
#pragma once

#include <string>
#include <vector>

struct KeptChange {
    std::string change;  // HostChangeText's words
    std::string why;     // the system's reason
};

struct Leftovers {
    std::vector<std::string> takenBack;  // HostChangeText's words, in the order taken back
    std::vector<KeptChange> kept;        // left on the host, their records kept for a later run
};

// Takes back, in this network namespace, what the runs that are over left
// changed on the host, newest first; the changes of running processes and of
// other network namespaces are left alone. The platform's part: the Windows
// build changes nothing on the host, and finds nothing.
Leftovers TakeBackLeftovers();

// What a command tells on standard error before its work: a sentence for
// what was taken back and one for what could not be, each when there is any
// (without "sondar-cli: ").
std::vector<std::string> LeftoverNotices(const Leftovers& leftovers);

// What `cleanup` prints on standard output: a line for each change taken
// back, or that there was nothing to take back; nothing when changes were
// left (LeftoverNotices tells of them).
std::string CleanupReport(const Leftovers& leftovers);
