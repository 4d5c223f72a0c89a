// The undo file of `apply --undo FILE`: a plan (the CSV form `apply` reads)
// of the settings each device had before its first write, so that applying
// it puts the site back. Each row is on the disk before the write it
// protects goes out.
#pragma once

#include "config/NetworkSettings.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Where apply keeps each device's settings before its first write.
class UndoRecord {
public:
    virtual ~UndoRecord() = default;
    // Adds the device's row for good; nothing when done, else why not (then
    // the device must not be written): for example settings that cannot be a
    // plan's row (PlanRowRefusal). Safe from several threads.
    virtual std::optional<std::string> Add(const std::string& mac, const NetworkConfig& settings) = 0;
};

class UndoFile : public UndoRecord {
public:
    // Creates or empties `path` and writes the plan's heading; Error() says
    // why that failed.
    explicit UndoFile(const std::string& path);

    const std::optional<std::string>& Error() const { return m_error; }

    // Adds the device's row and hands it to the disk.
    std::optional<std::string> Add(const std::string& mac, const NetworkConfig& settings) override;

private:
    std::optional<std::string> WriteDurably(const std::string& text);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    std::optional<std::string> m_error;
    std::mutex m_mutex;
};
