/*
 * Pushes a stdio stream's data down to the disk.
 */
#include "engine/FileSync.h"

#include <unistd.h>

bool FlushToDisk(std::FILE* file)
{
    // The order matters: fsync sees only what has left stdio's buffer.
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}
