/*
 * Opens route netlink sockets and recognises libnl's permission errors.
 */
#include "engine/linux/Netlink.h"

#include <netlink/errno.h>

#include <cstdlib>

NetlinkSocket ConnectRouteNetlink()
{
    NetlinkSocket socket(nl_socket_alloc());
    // When only the connection fails, the owner frees the allocated socket.
    if (!socket || nl_connect(socket.get(), NETLINK_ROUTE) < 0)
        return nullptr;
    return socket;
}

bool IsNetlinkPermissionError(int error) { return std::abs(error) == NLE_PERM || std::abs(error) == NLE_NOACCESS; }
