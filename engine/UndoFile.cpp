/*
 * Writes a plan file row by row, each flushed before success is reported. The constructor writes
 * the heading, so check Error() before the first Add.
 */
#include "engine/UndoFile.h"

#include "engine/FileSync.h"
#include "engine/PlanText.h"
#include "engine/ValueText.h"

#include <cerrno>
#include <cstring>

UndoFile::UndoFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"), &std::fclose)
{
    if (!m_file)
        m_error = "Cannot create the undo file " + Quoted(path) + ": " + std::strerror(errno) + ".";
    else if (const auto failure = WriteDurably(PlanHeading()))
        m_error = "Cannot write the undo file " + Quoted(path) + ": " + *failure + ".";
}

std::optional<std::string> UndoFile::Add(const std::string& mac, const NetworkConfig& settings)
{
    // The row is built before the lock is taken; settings that make no row leave the file
    // untouched.
    const std::optional<std::string> row = PlanRowText(mac, settings);
    if (!row)
        return PlanRowRefusal(settings);
    const std::lock_guard<std::mutex> lock(m_mutex);
    return WriteDurably(*row);
}

std::optional<std::string> UndoFile::WriteDurably(const std::string& text)
{
    if (!m_file)
        return std::string("it is not open");
    // fwrite may only fill the stream's buffer, so success also needs the flush.
    if (std::fwrite(text.data(), 1, text.size(), m_file.get()) != text.size() || !FlushToDisk(m_file.get()))
        return std::string(std::strerror(errno));
    return std::nullopt;
}
