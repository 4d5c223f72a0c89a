// An address borrowed on an interface to reach one device in a subnet the
// host has no address in: the address as a /32 with a short kernel lifetime
// (it vanishes by itself even if the program is killed, and the route with
// it), deprecated from the start so that nothing else on the machine picks it
// as a source, and a host route to the device through that interface from
// that address. Addresses are in network byte order.
#pragma once

#include "engine/linux/ChangeRecords.h"

#include <cstdint>
#include <string>

class BorrowedAddress {
public:
    // Writes the record of the change (cli/linux/ChangeRecords), then adds
    // the address for `lifetimeSeconds` (one already there, left by a run
    // that was killed, takes the new lifetime) and the route (replacing one
    // to the device left the same way); on failure nothing of it stays and
    // ErrorText() tells why.
    BorrowedAddress(int interfaceIndex, uint32_t localAddress, uint32_t deviceAddress, unsigned lifetimeSeconds);
    // Removes the route and the address, then the record.
    ~BorrowedAddress();
    BorrowedAddress(const BorrowedAddress&) = delete;
    BorrowedAddress& operator=(const BorrowedAddress&) = delete;

    bool IsAdded() const { return m_added; }
    uint32_t Address() const { return m_localAddress; }

    bool PermissionDenied() const;
    std::string ErrorText() const;

private:
    int m_interfaceIndex;
    uint32_t m_localAddress;
    uint32_t m_deviceAddress;
    bool m_added = false;
    int m_error = 0;            // libnl's error code of a failed step
    std::string m_recordError;  // why the record could not be written
    RecordedChange m_record;
};

// An address that a run now over borrowed (its record): its route and, while
// it still has a lifetime (no one made it for good since), the address are
// removed.
TakeBackResult TakeBackBorrowed(const HostChangeRecord& record);
