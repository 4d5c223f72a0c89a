// The IPv4 socket address both programs bind, send to and connect to, built
// in one place: the system's sockaddr_in from an address in network byte
// order (as every address in these programs) and a port in host order.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include <cstdint>

sockaddr_in Ipv4SocketAddress(uint32_t address, uint16_t port);
