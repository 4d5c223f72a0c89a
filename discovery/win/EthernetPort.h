// CEthernetPort: the discovery socket of one local IPv4 address, bound to UDP
// port 23. Each accepted answer is handed to the owner window, synchronously,
// as UWM_ETHERNET_RECEIVE with the address of a DeviceInfo on this port's stack.
#pragma once

#include "framework/AsyncSocket.h"

#include <cstdint>

class CWnd;

// Registered once during static initialisation, before any window exists.
extern const UINT UWM_ETHERNET_RECEIVE;

class CEthernetPort : public CAsyncSocket {
public:
    // dwLocalAddress in network byte order.
    explicit CEthernetPort(uint32_t dwLocalAddress);
    ~CEthernetPort() override;

    void OnReceive(int nErrorCode) override;
    void OnSend(int nErrorCode) override;

    CWnd* m_pOwner = nullptr;
    const uint32_t m_dwLocalAddress;
};
