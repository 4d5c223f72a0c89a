// What each platform's console file gives the portable one.
#pragma once

#include <cstddef>

// Writes every byte to standard output with the system's own calls only,
// going on after a signal.
void WriteOut(const char* data, std::size_t size);

// Takes interruptions from now on and hands each to OnInterruption, on a
// thread other than the work's.
void TakeInterruptions();

// An interruption (`signal`: SIGINT, SIGTERM; SIGINT for every console event
// on Windows). False: not taken, the process is to end as it would have.
bool OnInterruption(int signal);

// The exit status of a process ended by `signal` (0: none came; taken as SIGINT).
int ExitCodeOf(int signal);
