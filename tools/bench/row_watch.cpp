// row_watch: watches the row count of another process's list view from
// outside, for the discovery benchmark. It asks LVM_GETITEMCOUNT in a loop
// (SendMessageTimeout, a short sleep between polls) and prints one JSON line
// whenever the count changes:
//   {"event":"start","t":T,"count":N}
//   {"event":"change","t":T,"count":N}
//   {"event":"end","t":T,"polls":N,"maxPollMs":X,"timeouts":N}
// T is wall-clock seconds, taken when the answer came back: a row counted at
// T was in the list at T at the latest, and at the previous poll at the
// earliest. The owner answers a poll between two of its own messages, so a
// poll also measures how long the window leaves a message waiting.
// Each poll costs the owner one sent message, so polls are spaced by
// --sleep-ms. It ends once the count has changed and then stayed put for
// --idle-ms, or after --max-ms.
//
//   row_watch.exe <list hwnd> [--idle-ms 1500] [--max-ms 30000] [--sleep-ms 1]
#include "BenchClock.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: row_watch <list hwnd> [--idle-ms N] [--max-ms N] [--sleep-ms N]\n");
        return 2;
    }
    const HWND list = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(argv[1], nullptr, 0)));
    DWORD idleMs = 1500, maxMs = 30000, sleepMs = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const DWORD value = static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10));
        if (std::wcscmp(argv[i], L"--idle-ms") == 0)
            idleMs = value;
        else if (std::wcscmp(argv[i], L"--max-ms") == 0)
            maxMs = value;
        else if (std::wcscmp(argv[i], L"--sleep-ms") == 0)
            sleepMs = value;
    }
    if (!::IsWindow(list)) {
        std::fwprintf(stderr, L"row_watch: no such window\n");
        return 1;
    }

    const double start = WallClockSeconds();
    long long count = -1;
    bool changed = false;
    double lastChange = start, maxPoll = 0;
    long polls = 0, timeouts = 0;
    for (;;) {
        const double asked = WallClockSeconds();
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 5000, &result)) {
            ++timeouts;
            if (!::IsWindow(list))
                break;
            continue;
        }
        const double now = WallClockSeconds();
        ++polls;
        if (now - asked > maxPoll)
            maxPoll = now - asked;
        const long long nowCount = static_cast<long long>(result);
        if (nowCount != count) {
            std::printf("{\"event\":\"%s\",\"t\":%.6f,\"count\":%lld}\n", count < 0 ? "start" : "change", now,
                        nowCount);
            std::fflush(stdout);
            changed = changed || count >= 0;
            count = nowCount;
            lastChange = now;
        }
        if ((now - start) * 1000 >= maxMs || (changed && (now - lastChange) * 1000 >= idleMs))
            break;
        ::Sleep(sleepMs);
    }
    std::printf("{\"event\":\"end\",\"t\":%.6f,\"polls\":%ld,\"maxPollMs\":%.3f,\"timeouts\":%ld}\n", WallClockSeconds(),
                polls, maxPoll * 1000, timeouts);
    return 0;
}
