// The IPv4 socket address as the system reads it, byte for byte.
#include "net/SocketAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Ipv4SocketAddressTest, HoldsTheAddressAsGivenAndThePortInNetworkOrder)
{
    const uint8_t address[4] = {10, 77, 1, 2};
    // Copying the bytes puts 10, 77, 1, 2 in memory in that order on machines of either byte
    // order.
    uint32_t networkOrder;
    std::memcpy(&networkOrder, address, sizeof networkOrder);

    const sockaddr_in built = Ipv4SocketAddress(networkOrder, 2353);
    EXPECT_EQ(built.sin_family, AF_INET);
    uint8_t port[2];
    std::memcpy(port, &built.sin_port, sizeof port);
    // 2353 is 9 * 256 + 49, or 0x0931, and network order puts the high byte first.
    EXPECT_EQ(port[0], 0x09);
    EXPECT_EQ(port[1], 0x31);
    EXPECT_EQ(std::memcmp(&built.sin_addr, address, sizeof address), 0);
    // The padding must be zeroed, not left unset.
    const unsigned char zeros[sizeof built.sin_zero] = {};
    EXPECT_EQ(std::memcmp(built.sin_zero, zeros, sizeof zeros), 0);
}

}  // namespace
