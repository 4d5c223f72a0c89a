// RemoteBuffer: memory allocated inside the process that owns a window, for
// the messages whose pointer arguments the system does not carry from one
// process to another (list-view, tooltip and IP address messages). The
// buffer is freed and the process handle closed when it goes out of scope.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class RemoteBuffer {
public:
    // size bytes, zero-filled, in the process of window. Throws on failure.
    RemoteBuffer(HWND window, std::size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    // The address at offset, as the other process sees it.
    void* Remote(std::size_t offset = 0) const { return static_cast<char*>(m_address) + offset; }
    LPARAM Param(std::size_t offset = 0) const { return reinterpret_cast<LPARAM>(Remote(offset)); }

    void Write(std::size_t offset, const void* data, std::size_t size);
    void Read(std::size_t offset, void* data, std::size_t size) const;

    template <class T>
    void Put(std::size_t offset, const T& value) { Write(offset, &value, sizeof value); }
    template <class T>
    T Get(std::size_t offset) const
    {
        T value{};
        Read(offset, &value, sizeof value);
        return value;
    }
    // A nul-terminated UTF-16 string of at most maxChars characters at offset.
    std::wstring GetString(std::size_t offset, std::size_t maxChars) const;

private:
    void Check(std::size_t offset, std::size_t size) const;

    HANDLE m_process = nullptr;
    void* m_address = nullptr;
    std::size_t m_size = 0;
};

// The layout of a buffer for a message that fills a structure with a text:
// the structure first, then the text it points to.
constexpr std::size_t TextOffset = 256;
constexpr std::size_t TextChars = 4096;
constexpr std::size_t TextBufferBytes = TextOffset + (TextChars + 1) * sizeof(wchar_t);
