// Creating the sockets a simulated device uses. Addresses are host order.
#pragma once

#include <cstdint>
#include <string>

#include "Fd.h"

namespace devsim {

// Non-blocking UDP socket bound to ip:port with SO_REUSEADDR, SO_BROADCAST
// and IP_PKTINFO (so that each datagram's header destination is known).
// receiveBuffer > 0 asks for a receive buffer of that size.
Fd OpenUdpSocket(uint32_t ip, uint16_t port, int receiveBuffer, std::string& error);

// Non-blocking listening TCP socket bound to ip:port with SO_REUSEADDR.
Fd OpenTcpListener(uint32_t ip, uint16_t port, std::string& error);

}  // namespace devsim
