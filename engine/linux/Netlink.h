// Owners of libnl's objects (route netlink through Debian's libnl-3 and
// libnl-route-3), and a connected route netlink socket.
#pragma once

#include <netlink/cache.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>

#include <memory>

template <class T, void (*Free)(T*)>
struct NetlinkFree {
    void operator()(T* object) const { Free(object); }
};

using NetlinkSocket = std::unique_ptr<nl_sock, NetlinkFree<nl_sock, nl_socket_free>>;
using NetlinkCache = std::unique_ptr<nl_cache, NetlinkFree<nl_cache, nl_cache_free>>;
using NetlinkAddress = std::unique_ptr<nl_addr, NetlinkFree<nl_addr, nl_addr_put>>;

// A socket connected to NETLINK_ROUTE; empty when the system refused one.
NetlinkSocket ConnectRouteNetlink();

// Whether libnl's error code (of either sign) says that the system refused
// a change for want of the privilege (CAP_NET_ADMIN).
bool IsNetlinkPermissionError(int error);
