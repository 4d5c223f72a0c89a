// The command line of sondar-cli parsed into a plain structure. Every
// rejected form gives one plain sentence and status 2 before anything is
// sent; the values of `set` are checked here as far as the command line
// alone allows (the rest once the device's settings are read, with
// FillSettings).
#pragma once

#include "engine/CodePages.h"
#include "engine/ExitStatus.h"
#include "engine/OutputFormat.h"
#include "engine/SettingsValues.h"
#include "engine/SweepSchedule.h"
#include "engine/TargetRanges.h"
#include "engine/ValueText.h"
#include "config/JsonRpcExchange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Command { None, Find, Get, Set, Reboot, Apply, Serve, Cleanup };

struct CommandLine {
    Command command = Command::None;
    bool help = false;     // --help, alone or after a command: print UsageText(command)
    bool version = false;  // --version: print VersionLine()

    // every command
    unsigned waitMs = 3000;                     // --wait SECONDS
    OutputFormat format = OutputFormat::Table;  // --format
    std::vector<uint32_t> localAddresses;       // --local ADDRESS..., network order; empty: all
    bool watch = false;                         // --watch (find)
    unsigned everyMs = 0;                       // --every SECONDS (find --watch, serve): 0 sends the request once
    unsigned codePage = DefaultCodePage;        // --codepage N
    // The unicast sweep (find, get, set, reboot, apply, serve)
    std::vector<TargetRange> targets;  // --target RANGE..., in the order given
    std::string targetsFile;           // --targets-file FILE: read by LoadTargets
    unsigned rate = DefaultSweepRate;  // --rate N: requests a second
    bool allowLarge = false;           // --allow-large
    bool noBroadcast = false;          // --no-broadcast: the sweep alone
    // The addresses the sweep asks, in their order (network order): set by
    // LoadTargets once the targets file is read.
    std::vector<uint32_t> sweep;
    // --timeout SECONDS sets both; by default the GUI's limits.
    unsigned connectLimitMs = ConnectLimitMs;
    unsigned answerLimitMs = AnswerLimitMs;

    // get, set, reboot: DEVICE, one for set and reboot, one or more for get
    // (none with --all), in the order given, no two alike.
    std::vector<DeviceTarget> devices;
    bool noDiscovery = false;  // --no-discovery (only with IPv4 targets)
    bool all = false;          // --all (get): every configurable device that answers

    // set
    SettingsChange change;  // --dhcp, or --static ADDRESS[/PREFIX] [--netmask] [--gateway]
    // set, apply
    bool noReboot = false;  // --no-reboot

    // get, apply
    unsigned parallel = 8;  // --parallel N: devices handled at once

    // apply
    std::string plan;                // PLAN: a file name, or "-" for standard input
    bool dryRun = false;             // --dry-run
    unsigned verifyWaitMs = 30000;   // --verify-wait SECONDS
    // --undo FILE: where each device's present settings are written as a plan
    // row before its first write; empty: nowhere.
    std::string undoFile;

    // serve
    uint32_t listenAddress = 0;  // --listen ADDRESS:PORT, network order; by default 127.0.0.1:8023
    uint16_t listenPort = 8023;
    std::string tokenFile;                // --token-file FILE: the access token; empty: a new one
};

// How often serve repeats the discovery without --every.
constexpr unsigned ServeEveryMs = 10000;

// The most devices `get` and `apply` handle at once.
constexpr unsigned MaxParallel = 64;

struct ParsedCommandLine {
    CommandLine line;
    // Empty when the line is good; else one sentence for standard error
    // (no final newline), and the status is ExitStatus::BadInput.
    std::string error;
};

// `args` without the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The texts of --help and --version are in cli/UsageText.h; the value
// texts it reads (seconds, DEVICE, ...) in cli/ValueText.h.
