// The wall clock of the benchmark helpers: seconds since 1970 with
// sub-microsecond resolution, the same clock (CLOCK_REALTIME under wine) that
// the benchmark scripts and the kernel's packet time stamps use, so that
// times taken on either side of wine can be compared.
#pragma once

#include <windows.h>

inline double WallClockSeconds()
{
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const ULONGLONG unixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns ticks since 1601
    return static_cast<double>(ticks - unixEpoch) / 1e7;
}
