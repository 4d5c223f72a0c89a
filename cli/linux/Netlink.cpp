/*
 * Opens a route netlink socket; null if allocation or connecting fails.
 */
#include "cli/linux/Netlink.h"

NetlinkSocket ConnectRouteNetlink()
{
    NetlinkSocket socket(nl_socket_alloc());
    if (!socket || nl_connect(socket.get(), NETLINK_ROUTE) < 0)
        return nullptr;
    return socket;
}
