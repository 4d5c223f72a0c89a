// The exit statuses of sondar-cli, for scripts to act on.
#pragma once

enum class ExitStatus : int {
    Done = 0,
    PlanNotDone = 1,     // apply: a row of the plan did not end as asked
    BadInput = 2,        // bad command line or invalid value: nothing was sent
    Refused = 3,         // the device refused the settings: no reboot was sent
    NoAnswer = 4,        // connection refused or timed out, or an empty answer
    NotSettings = 5,     // an answer that is not readable settings
    NotFound = 6,        // not found by the discovery, or too old to configure
    NoSockets = 7,       // the discovery sockets could not be opened
    NotSafelyReached = 8,  // the device cannot be reached safely by its MAC address: nothing more was sent
    // Ended by Ctrl+C or SIGTERM, after reporting what was done: the process
    // exits with the conventional status of the signal (InterruptedExitCode).
    Interrupted = 130,
};

inline int ExitCode(ExitStatus status) { return static_cast<int>(status); }
