/*
 * Saves errno around close, which may overwrite it on failure.
 */
#include "net/SocketClose.h"

#include <unistd.h>

#include <cerrno>

void CloseKeepingLastError(NativeSocket socket)
{
    const int error = errno;
    ::close(socket);
    errno = error;
}
