/*
 * Empties the stdio buffer first, because _commit writes out only what has already reached the
 * descriptor.
 */
#include "engine/FileSync.h"

#include <io.h>

bool FlushToDisk(std::FILE* file)
{
    return std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
}
