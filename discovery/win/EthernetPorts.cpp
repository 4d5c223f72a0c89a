/*
 * Opens, uses and deletes the set of sockets that one search sends and listens on.
 * CreateEthernetPorts fills the list through OpenEthernetPort, BroadcastDiscoveryRequest then
 * sends one datagram from each port, and DeleteEthernetPorts must come last, since the list holds
 * bare pointers that nothing else here frees.
 */
#include "discovery/win/EthernetPorts.h"

#include "discovery/DiscoveryProtocol.h"
#include "framework/AfxMessageBox.h"
#include "net/SocketAddress.h"
#include "net/win/DiscoveryReceiveBuffer.h"
#include "net/win/LocalAddressTable.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

void SetOption(CEthernetPort& port, int option, int value)
{
    ::setsockopt(port.m_hSocket, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int OpenEthernetPort(CEthernetPort& port)
{
    if (!port.Socket(SOCK_DGRAM, FD_READ | FD_WRITE, 0, AF_INET))
        return ::WSAGetLastError();
    SetOption(port, SO_RCVBUF, DiscoveryReceiveBufferBytes);
    const sockaddr_in local = Ipv4SocketAddress(port.m_dwLocalAddress, DISCOVERY_PORT);
    if (::bind(port.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        // Read before Close(), whose own socket calls may replace the thread's last error.
        const int error = ::WSAGetLastError();
        port.Close();
        return error;
    }
    SetOption(port, SO_BROADCAST, 1);
    return 0;
}

std::vector<LocalNetwork> CreateEthernetPorts(EthernetPortList& ports, CWnd* owner)
{
    std::vector<LocalNetwork> networks = DiscoveryNetworks();
    for (const LocalNetwork& network : networks) {
        auto* port = new CEthernetPort(network.address);
        const int error = OpenEthernetPort(*port);
        if (error != 0) {
            wchar_t text[64];
            std::swprintf(text, sizeof text / sizeof text[0], L"Server Receive Socket Create() failed: %d", error);
            AfxMessageBox(text, MB_OK);
        }
        // A port that failed to open is still appended, so the list keeps one entry per network
        // and DeleteEthernetPorts frees it too.
        port->m_pOwner = owner;
        ports.AddTail(port);
    }
    return networks;
}

void BroadcastDiscoveryRequest(EthernetPortList& ports)
{
    const sockaddr_in broadcast = Ipv4SocketAddress(::htonl(INADDR_BROADCAST), DISCOVERY_PORT);
    for (POSITION position = ports.GetHeadPosition(); position;) {
        // GetNext returns the current port and moves `position` on, to null after the last one,
        // which ends the loop.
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
    // The pointers left in the list dangle after the loop, so they are dropped before the list can
    // be walked again.
    ports.RemoveAll();
}
