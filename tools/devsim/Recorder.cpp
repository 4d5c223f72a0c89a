/*
 * Opens a file for appending and writes lines to it unbuffered; Open must succeed before Write has
 * a file to write to.
 */
#include "Recorder.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace devsim {

bool Recorder::Open(const std::string& path, std::string& error)
{
    m_file.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!m_file.Valid()) {
        error = "cannot open record file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Recorder::Write(const std::string& line)
{
    // The line feed is joined on first so that it goes out in the same write().
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(m_file.Get(), text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        // Other failures end the attempt without telling the caller.
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

}  // namespace devsim
