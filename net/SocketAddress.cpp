/*
 * Fills a zeroed sockaddr_in; only the port needs converting, by htons.
 */
#include "net/SocketAddress.h"

sockaddr_in Ipv4SocketAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = address;
    return result;
}
