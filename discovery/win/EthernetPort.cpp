/*
 * Reads one datagram for each receive event, has it decoded into a DeviceInfo, fills in a missing
 * MAC address by address resolution and passes the record to the owner window. A dropped datagram
 * goes no further.
 */
#include "discovery/win/EthernetPort.h"

#include "discovery/DiscoveryProtocol.h"
#include "framework/Wnd.h"

#include <iphlpapi.h>

const UINT UWM_ETHERNET_RECEIVE =
    ::RegisterWindowMessageW(L"UWM_ETHERNET_RECEIVE_EC5C4A1B-261E-4C67-BDE4-42B549AE1EC0");

namespace {

// A short answer carries no MAC address: ask address resolution for it. On
// failure the address stays all zero; the result code is not needed.
void ResolveMacAddress(DeviceInfo& info)
{
    ULONG length = sizeof info.macAddress;
    ::SendARP(info.ipAddress, 0, info.macAddress, &length);
}

}  // namespace

CEthernetPort::CEthernetPort(uint32_t dwLocalAddress) : m_dwLocalAddress(dwLocalAddress) {}

CEthernetPort::~CEthernetPort() { Close(); }

void CEthernetPort::OnReceive(int nErrorCode)
{
    uint8_t buffer[256];
    sockaddr_in source = {};
    int sourceLength = sizeof source;
    const int received =
        ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&source), &sourceLength);

    DeviceInfo info;
    const ReplyDecoding decoding =
        DecodeDiscoveryReply(buffer, received, source.sin_addr.s_addr, m_dwLocalAddress, info);
    if (decoding == ReplyDecoding::Dropped)
        return;
    if (decoding == ReplyDecoding::AcceptedWithoutMac)
        ResolveMacAddress(info);

    // SendMessageW returns only after the window has handled the message, so the address of the
    // local `info` stays valid meanwhile; a posted message would outlive it. The handler must copy
    // what it wants to keep.
    if (m_pOwner)
        ::SendMessageW(m_pOwner->GetSafeHwnd(), UWM_ETHERNET_RECEIVE, static_cast<WPARAM>(nErrorCode),
                       reinterpret_cast<LPARAM>(&info));
}

void CEthernetPort::OnSend(int) {}
