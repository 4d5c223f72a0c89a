// The records of this program's changes to the host (cli/HostChangeRecord),
// one file each under /run/sondar-cli: written and handed to the system
// before the change is made, removed once it is taken back, so that a run
// killed meanwhile leaves behind what the next run needs to take it back.
// /run is one for every network namespace of the machine: each record names
// its own.
#pragma once

#include "engine/HostChangeRecord.h"
#include "engine/linux/FileDescriptor.h"

#include <string>
#include <vector>

// One change's record, removed when the object goes.
class RecordedChange {
public:
    RecordedChange() = default;  // holds none
    // Writes `record` with this process as its owner, this network namespace
    // and the name of its interface. On failure it holds none, and Error()
    // says why.
    explicit RecordedChange(HostChangeRecord record);
    ~RecordedChange();
    RecordedChange(RecordedChange&& other) noexcept;
    RecordedChange& operator=(RecordedChange&& other) noexcept;
    RecordedChange(const RecordedChange&) = delete;
    RecordedChange& operator=(const RecordedChange&) = delete;

    bool IsWritten() const { return !m_path.empty(); }
    const std::string& Error() const { return m_error; }

private:
    void Remove();

    std::string m_path;
    std::string m_error;
};

struct StoredRecord {
    std::string path;
    HostChangeRecord record;
};

// The records of this network namespace whose owners are over (ended, or
// their id now another process's), newest first. While the object lives, no
// other run looks at them, nor writes a record.
class LeftoverRecords {
public:
    LeftoverRecords();
    LeftoverRecords(const LeftoverRecords&) = delete;
    LeftoverRecords& operator=(const LeftoverRecords&) = delete;

    const std::vector<StoredRecord>& Records() const { return m_records; }
    // Drops a record whose change is taken back, or gone.
    static void Drop(const StoredRecord& stored);

private:
    FileDescriptor m_directory;  // held locked
    std::vector<StoredRecord> m_records;
};

// How taking back one change of a run that is over went.
struct TakeBackResult {
    enum class Outcome {
        TakenBack,
        NothingLeft,  // gone, or changed by someone else since: left as it is
        Failed,       // still there: the record is kept for a later run
    };
    Outcome outcome;
    std::string why;  // Failed: the system's reason
};
