// Appends lines to the record file, each with one write() so that a reader
// polling the file never sees half a line and nothing waits in a buffer.
#pragma once

#include <string>

#include "Fd.h"

namespace devsim {

class Recorder {
public:
    bool Open(const std::string& path, std::string& error);
    void Write(const std::string& line);

private:
    Fd m_file;
};

}  // namespace devsim
