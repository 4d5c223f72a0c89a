// An address borrowed on an interface to reach one device in a subnet the
// host has no address in: the address as a /32 with a short kernel lifetime
// (it vanishes by itself even if the program is killed, and the route with
// it), deprecated from the start so that nothing else on the machine picks it
// as a source, and a host route to the device through that interface from
// that address. Addresses are in network byte order.
#pragma once

#include <cstdint>
#include <string>

class BorrowedAddress {
public:
    // Adds the address for `lifetimeSeconds` and the route; on failure nothing
    // of it stays and Error() tells why.
    BorrowedAddress(int interfaceIndex, uint32_t localAddress, uint32_t deviceAddress, unsigned lifetimeSeconds);
    // Removes the route and the address.
    ~BorrowedAddress();
    BorrowedAddress(const BorrowedAddress&) = delete;
    BorrowedAddress& operator=(const BorrowedAddress&) = delete;

    bool IsAdded() const { return m_added; }
    uint32_t Address() const { return m_localAddress; }

    bool PermissionDenied() const;
    std::string ErrorText() const;

private:
    int ChangeAddress(bool add, unsigned lifetimeSeconds, int flags);
    int ChangeRoute(bool add);

    int m_interfaceIndex;
    uint32_t m_localAddress;
    uint32_t m_deviceAddress;
    bool m_added = false;
    int m_error = 0;  // libnl's error code of a failed step
};
