#include "engine/linux/ChangeRecords.h"

#include "engine/linux/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

const char* const RecordDirectory = "/run/sondar-cli";
const char* const RecordExtension = ".change";

std::string ReadText(const std::string& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    char buffer[4096];
    ssize_t size = 0;
    while (file.Get() >= 0 && (size = ::read(file.Get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(size));
    return text;
}

// `process`: a number, or "self".
std::optional<ProcessStat> StatOf(const std::string& process)
{
    return ParseProcessStat(ReadText("/proc/" + process + "/stat"));
}

// Nothing when /proc cannot tell (not mounted).
std::optional<ProcessIdentity> ThisProcess()
{
    const std::optional<ProcessStat> stat = StatOf("self");
    if (!stat)
        return std::nullopt;
    return ProcessIdentity{static_cast<uint64_t>(::getpid()), stat->startTime};
}

std::optional<NamespaceIdentity> ThisNamespace()
{
    struct stat file {};
    if (::stat("/proc/self/ns/net", &file) != 0)
        return std::nullopt;
    return NamespaceIdentity{static_cast<uint64_t>(file.st_dev), static_cast<uint64_t>(file.st_ino)};
}

// Still running: its id names a process started when it was, not a zombie.
bool IsRunning(const ProcessIdentity& owner)
{
    const std::optional<ProcessStat> now = StatOf(std::to_string(owner.pid));
    return now && now->startTime == owner.startTime && now->state != 'Z' && now->state != 'X';
}

// The directory, open and locked: shared while a record is written (records
// of several runs are written side by side), exclusive while records are
// taken back, so that no record is read half written and none is taken back
// twice. An empty object when it is not there (nor made) or cannot be locked.
FileDescriptor LockedDirectory(bool make, int lock)
{
    if (make && ::mkdir(RecordDirectory, 0755) != 0 && errno != EEXIST)
        return FileDescriptor();
    FileDescriptor directory(::open(RecordDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int locked = -1;
    while (directory.Get() >= 0 && (locked = ::flock(directory.Get(), lock)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? std::move(directory) : FileDescriptor();
}

// Writes `text` whole to `file` and hands it to the system's storage; 0,
// or the system's error number.
int WriteDurably(int file, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR)
            return errno;
        written += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    return ::fsync(file) == 0 ? 0 : errno;
}

// Creates `path` with `text`; nothing, or why not (and no file is left).
std::optional<std::string> WriteNew(const std::string& path, const std::string& text)
{
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.Get() < 0)
        return std::string(std::strerror(errno));
    const int error = WriteDurably(file.Get(), text);
    if (error == 0)
        return std::nullopt;
    ::unlink(path.c_str());
    return std::string(std::strerror(error));
}

// A file name of its own for each record: the owner's id and start, then
// the record's number in this run, of one width so that names sort in the
// order the records were made.
std::string NewRecordPath(const ProcessIdentity& owner)
{
    static std::atomic<unsigned> made{0};
    char number[16];
    std::snprintf(number, sizeof number, "%010u", made++);
    return std::string(RecordDirectory) + "/" + std::to_string(owner.pid) + "-" + std::to_string(owner.startTime) +
           "-" + number + RecordExtension;
}

std::string InterfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(static_cast<unsigned>(index), name) ? std::string(name) : "#" + std::to_string(index);
}

}  // namespace

RecordedChange::RecordedChange(HostChangeRecord record)
{
    const std::optional<ProcessIdentity> owner = ThisProcess();
    const std::optional<NamespaceIdentity> here = ThisNamespace();
    if (!owner || !here) {
        m_error = "the change cannot be recorded: /proc does not tell this process's start and network namespace";
        return;
    }
    record.owner = *owner;
    record.netns = *here;
    record.interfaceName = InterfaceName(record.interfaceIndex);
    const FileDescriptor directory = LockedDirectory(true, LOCK_SH);
    const int directoryError = errno;
    const std::string path = NewRecordPath(record.owner);
    const std::optional<std::string> failure = directory.Get() < 0
                                                   ? std::optional<std::string>(std::strerror(directoryError))
                                                   : WriteNew(path, FormatHostChangeRecord(record));
    if (failure) {
        m_error = std::string("the change cannot be recorded in ") + RecordDirectory + ": " + *failure;
        return;
    }
    m_path = path;
}

RecordedChange::~RecordedChange() { Remove(); }

RecordedChange::RecordedChange(RecordedChange&& other) noexcept
    : m_path(std::exchange(other.m_path, std::string())), m_error(std::move(other.m_error))
{
}

RecordedChange& RecordedChange::operator=(RecordedChange&& other) noexcept
{
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, std::string());
        m_error = std::move(other.m_error);
    }
    return *this;
}

void RecordedChange::Remove()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

LeftoverRecords::LeftoverRecords()
{
    FileDescriptor directory = LockedDirectory(false, LOCK_EX);
    const std::optional<NamespaceIdentity> here = ThisNamespace();
    // No record was ever written, or none could have been written here.
    if (directory.Get() < 0 || !here)
        return;
    std::vector<std::pair<std::pair<time_t, long>, StoredRecord>> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(RecordDirectory), &::closedir);
    while (const dirent* entry = entries ? ::readdir(entries.get()) : nullptr) {
        const std::string name = entry->d_name;
        const std::size_t extension = std::strlen(RecordExtension);
        struct stat file {};
        const std::string path = std::string(RecordDirectory) + "/" + name;
        if (name.size() <= extension || name.compare(name.size() - extension, extension, RecordExtension) != 0 ||
            ::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            continue;
        const std::optional<HostChangeRecord> record = ParseHostChangeRecord(ReadText(path));
        if (!record || record->netns.device != here->device || record->netns.inode != here->inode ||
            IsRunning(record->owner))
            continue;
        found.push_back({{file.st_mtim.tv_sec, file.st_mtim.tv_nsec}, {path, *record}});
    }
    // Newest first, as a run takes its own changes back.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.path > b.second.path;
    });
    for (auto& entry : found)
        m_records.push_back(std::move(entry.second));
    m_directory = std::move(directory);
}

void LeftoverRecords::Drop(const StoredRecord& stored) { ::unlink(stored.path.c_str()); }
