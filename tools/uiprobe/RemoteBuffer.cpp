#include "RemoteBuffer.h"

#include <stdexcept>
#include <vector>

namespace {

std::runtime_error failure(const char* what)
{
    return std::runtime_error(std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

RemoteBuffer::RemoteBuffer(HWND window, std::size_t size) : size_(size)
{
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(window, &pid))
        throw failure("GetWindowThreadProcessId");
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (!process_)
        throw failure("OpenProcess");
    // Committed pages come zero-filled.
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) {
        const std::runtime_error error = failure("VirtualAllocEx");
        CloseHandle(process_);
        throw error;
    }
}

RemoteBuffer::~RemoteBuffer()
{
    VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    CloseHandle(process_);
}

void RemoteBuffer::check(std::size_t offset, std::size_t size) const
{
    if (offset > size_ || size > size_ - offset)
        throw std::out_of_range("outside the remote buffer");
}

void RemoteBuffer::write(std::size_t offset, const void* data, std::size_t size)
{
    check(offset, size);
    SIZE_T done = 0;
    if (!WriteProcessMemory(process_, remote(offset), data, size, &done) || done != size)
        throw failure("WriteProcessMemory");
}

void RemoteBuffer::read(std::size_t offset, void* data, std::size_t size) const
{
    check(offset, size);
    SIZE_T done = 0;
    if (!ReadProcessMemory(process_, remote(offset), data, size, &done) || done != size)
        throw failure("ReadProcessMemory");
}

std::wstring RemoteBuffer::getString(std::size_t offset, std::size_t maxChars) const
{
    std::vector<wchar_t> text(maxChars + 1, L'\0');
    read(offset, text.data(), maxChars * sizeof(wchar_t));
    return std::wstring(text.data());
}
