// proc_info: the handle count and memory of the process that owns a window,
// read from outside (OpenProcess, GetProcessHandleCount,
// GetProcessMemoryInfo), for the benchmark of repeated searches. Prints one
// JSON line:
//   {"pid":N,"handles":N,"privateBytes":N,"workingSet":N,"peakWorkingSet":N,"pagefileUsage":N,
//    "gdiObjects":N,"userObjects":N}
// A figure the system cannot give is -1.
//
//   proc_info.exe <hwnd>
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

class ProcessHandle {
public:
    explicit ProcessHandle(DWORD pid)
        : m_handle(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid))
    {
    }
    ~ProcessHandle()
    {
        if (m_handle)
            ::CloseHandle(m_handle);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

long long Figure(BOOL ok, SIZE_T value) { return ok ? static_cast<long long>(value) : -1; }

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: proc_info <hwnd>\n");
        return 2;
    }
    const HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(argv[1], nullptr, 0)));
    DWORD pid = 0;
    if (!::GetWindowThreadProcessId(window, &pid)) {
        std::fwprintf(stderr, L"proc_info: no such window\n");
        return 1;
    }
    const ProcessHandle process(pid);
    if (!process.Get()) {
        std::fwprintf(stderr, L"proc_info: OpenProcess failed: %lu\n", ::GetLastError());
        return 1;
    }
    DWORD handles = 0;
    const BOOL gotHandles = ::GetProcessHandleCount(process.Get(), &handles);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    const BOOL gotMemory =
        ::GetProcessMemoryInfo(process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    std::printf("{\"pid\":%lu,\"handles\":%lld,\"privateBytes\":%lld,\"workingSet\":%lld,\"peakWorkingSet\":%lld,"
                "\"pagefileUsage\":%lld,\"gdiObjects\":%lu,\"userObjects\":%lu}\n",
                pid, Figure(gotHandles, handles), Figure(gotMemory, memory.PrivateUsage),
                Figure(gotMemory, memory.WorkingSetSize), Figure(gotMemory, memory.PeakWorkingSetSize),
                Figure(gotMemory, memory.PagefileUsage), ::GetGuiResources(process.Get(), GR_GDIOBJECTS),
                ::GetGuiResources(process.Get(), GR_USEROBJECTS));
    return 0;
}
