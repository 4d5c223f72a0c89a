#include "discovery/win/EthernetPorts.h"

#include "discovery/DiscoveryProtocol.h"
#include "net/win/LocalAddressTable.h"
#include "framework/AfxMessageBox.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// The receive buffer a discovery port asks for.
constexpr int DatagramReceiveBufferBytes = 1 << 20;

sockaddr_in DiscoveryAddress(uint32_t address)
{
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_port = ::htons(DISCOVERY_PORT);
    result.sin_addr.s_addr = address;
    return result;
}

void SetOption(CEthernetPort& port, int option, int value)
{
    ::setsockopt(port.m_hSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int OpenEthernetPort(CEthernetPort& port)
{
    if (!port.Socket(SOCK_DGRAM, FD_READ | FD_WRITE, 0, AF_INET))
        return ::WSAGetLastError();
    // The answers to a broadcast come in a burst, and one that finds the
    // receive buffer full is lost: ask for a large buffer. The system grants
    // what it allows; its default holds only a few hundred answers.
    SetOption(port, SO_RCVBUF, DatagramReceiveBufferBytes);
    const sockaddr_in local = DiscoveryAddress(port.m_dwLocalAddress);
    if (::bind(port.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        port.Close();
        return error;
    }
    SetOption(port, SO_BROADCAST, 1);
    return 0;
}

void CreateEthernetPorts(EthernetPortList& ports, CWnd* owner)
{
    for (const uint32_t address : DiscoveryAddresses()) {
        auto* port = new CEthernetPort(address);
        const int error = OpenEthernetPort(*port);
        if (error != 0) {
            wchar_t text[64];
            std::swprintf(text, sizeof text / sizeof text[0], L"Server Receive Socket Create() failed: %d", error);
            AfxMessageBox(text, MB_OK);
        }
        port->m_pOwner = owner;
        ports.AddTail(port);
    }
}

void BroadcastDiscoveryRequest(EthernetPortList& ports)
{
    const sockaddr_in broadcast = DiscoveryAddress(::htonl(INADDR_BROADCAST));
    for (POSITION position = ports.GetHeadPosition(); position;) {
        CEthernetPort* port = ports.GetNext(position);
        const int sent = port->SendTo(DiscoveryRequest, sizeof DiscoveryRequest,
                                      reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast, 0);
        // A send that would block is dropped: there is no retry.
        if (sent == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK)
            AfxMessageBox(L"Socket send error!", MB_OK);
    }
}

void DeleteEthernetPorts(EthernetPortList& ports)
{
    for (POSITION position = ports.GetHeadPosition(); position;) {
        CEthernetPort* port = ports.GetNext(position);
        port->Close();
        delete port;
    }
    ports.RemoveAll();
}
