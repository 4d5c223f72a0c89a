/*
 * Copies bytes between this process and memory it allocates in the process that owns a window. The
 * constructor goes from window to process id to process handle to pages, and the destructor
 * releases the last two. Each transfer checks its range first and then moves the full size or
 * throws.
 */
#include "RemoteBuffer.h"

#include <stdexcept>
#include <vector>

namespace {

std::runtime_error Failure(const char* what)
{
    return std::runtime_error(std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

RemoteBuffer::RemoteBuffer(HWND window, std::size_t size) : m_size(size)
{
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(window, &pid))
        throw Failure("GetWindowThreadProcessId");
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (!m_process)
        throw Failure("OpenProcess");
    // Committed pages come zero-filled.
    m_address = VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!m_address) {
        // The message is built before CloseHandle, which may change the last error. The handle is
        // closed here because no destructor runs when a constructor throws.
        const std::runtime_error error = Failure("VirtualAllocEx");
        CloseHandle(m_process);
        throw error;
    }
}

RemoteBuffer::~RemoteBuffer()
{
    VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    CloseHandle(m_process);
}

void RemoteBuffer::Check(std::size_t offset, std::size_t size) const
{
    // Subtracting avoids the overflow that offset + size could have. In a buffer of 100, 20 bytes
    // at offset 90 fail, since only 10 are left.
    if (offset > m_size || size > m_size - offset)
        throw std::out_of_range("outside the remote buffer");
}

void RemoteBuffer::Write(std::size_t offset, const void* data, std::size_t size)
{
    Check(offset, size);
    SIZE_T done = 0;
    if (!WriteProcessMemory(m_process, Remote(offset), data, size, &done) || done != size)
        throw Failure("WriteProcessMemory");
}

void RemoteBuffer::Read(std::size_t offset, void* data, std::size_t size) const
{
    Check(offset, size);
    SIZE_T done = 0;
    if (!ReadProcessMemory(m_process, Remote(offset), data, size, &done) || done != size)
        throw Failure("ReadProcessMemory");
}

std::wstring RemoteBuffer::GetString(std::size_t offset, std::size_t maxChars) const
{
    // The extra element stays zero, so the text ends even if all maxChars are filled.
    std::vector<wchar_t> text(maxChars + 1, L'\0');
    Read(offset, text.data(), maxChars * sizeof(wchar_t));
    return std::wstring(text.data());
}
