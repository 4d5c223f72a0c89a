// proc_info: the handle count and memory of the process that owns a window,
// read from outside, for the benchmark of repeated searches. Prints one JSON
// line:
//   {"pid":N,"handles":N,"listedHandles":N,"privateBytes":N,"pagefileUsage":N,"workingSet":N,
//    "peakWorkingSet":N,"gdiObjects":N,"userObjects":N}
// "handles" comes from GetProcessHandleCount, "listedHandles" from the
// system's process list (NtQuerySystemInformation), the memory figures from
// GetProcessMemoryInfo: pagefileUsage is the private memory committed (wine
// reports the process's anonymous resident memory there). Wine leaves some
// of these at 0 for another process. A figure that cannot be read is -1.
//
//   proc_info.exe <hwnd>
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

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

// The handle count the system's process list gives for `pid`, or -1.
long long ListedHandleCount(DWORD pid)
{
    using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    ULONG size = 1 << 20;
    std::unique_ptr<BYTE[]> buffer;
    NTSTATUS status;
    do {
        buffer.reset(new BYTE[size]);
        status = query(SystemProcessInformation, buffer.get(), size, &size);
        size *= 2;
    } while (status == static_cast<NTSTATUS>(0xC0000004L));  // STATUS_INFO_LENGTH_MISMATCH
    if (status < 0)
        return -1;
    for (const BYTE* entry = buffer.get();;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(entry);
        if (reinterpret_cast<ULONG_PTR>(process->UniqueProcessId) == pid)
            return process->HandleCount;
        if (process->NextEntryOffset == 0)
            return -1;
        entry += process->NextEntryOffset;
    }
}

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
    std::printf("{\"pid\":%lu,\"handles\":%lld,\"listedHandles\":%lld,\"privateBytes\":%lld,\"pagefileUsage\":%lld,"
                "\"workingSet\":%lld,\"peakWorkingSet\":%lld,\"gdiObjects\":%lu,\"userObjects\":%lu}\n",
                pid, Figure(gotHandles, handles), ListedHandleCount(pid), Figure(gotMemory, memory.PrivateUsage),
                Figure(gotMemory, memory.PagefileUsage), Figure(gotMemory, memory.WorkingSetSize),
                Figure(gotMemory, memory.PeakWorkingSetSize), ::GetGuiResources(process.Get(), GR_GDIOBJECTS),
                ::GetGuiResources(process.Get(), GR_USEROBJECTS));
    return 0;
}
