/*
 * Collects a file's bytes in blocks until the end, and drops them if reading fails.
 */
#include "cli/InputFile.h"

#include <cstdio>
#include <memory>

std::optional<std::string> ReadInputFile(const std::string& name)
{
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    // Stays null for "-", so that the deleter, which unique_ptr skips on null, never closes stdin.
    File opened(name == "-" ? nullptr : std::fopen(name.c_str(), "rb"), &std::fclose);
    std::FILE* const file = name == "-" ? stdin : opened.get();
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    std::size_t size = 0;
    while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, size);
    if (std::ferror(file))
        return std::nullopt;
    return text;
}
