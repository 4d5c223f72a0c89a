/*
 * Opens one UDP socket for each local IPv4 address, sends the discovery request as a broadcast
 * from each, and finally closes and frees them. The caller's list ties the three steps together:
 * CreateEthernetPorts fills it with ports it allocates, BroadcastDiscoveryRequest walks it, and
 * DeleteEthernetPorts must run to release them. Failures to open or send are shown in a message
 * box and do not stop the loop over the other ports.
 */
#include "discovery/EthernetPorts.h"

#include "discovery/DiscoveryProtocol.h"
#include "framework/AfxMessageBox.h"

#include <iphlpapi.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// The host's IPv4 addresses in table order, network byte order; empty when
// the table cannot be obtained.
std::vector<uint32_t> LocalAddresses()
{
    ULONG size = 0;
    // The first call has no buffer and is meant to fail: it only puts the needed size into size.
    if (::GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer)
        return {};
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.get());
    // Should the table have outgrown the buffer since the size was asked, this call fails and no
    // addresses are returned.
    if (::GetIpAddrTable(table, &size, FALSE) != NO_ERROR)
        return {};
    std::vector<uint32_t> addresses;
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        addresses.push_back(table->table[i].dwAddr);
    return addresses;
}

sockaddr_in DiscoveryAddress(uint32_t address)
{
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_port = ::htons(DISCOVERY_PORT);
    result.sin_addr.s_addr = address;
    return result;
}

// Opens the port's socket, bound to its address and port 23, broadcasting
// allowed. Returns 0, or the error code of the step that failed.
int OpenPort(CEthernetPort& port)
{
    int error = 0;
    if (!port.Socket(SOCK_DGRAM, FD_READ | FD_WRITE, 0, AF_INET)) {
        error = ::WSAGetLastError();
    } else {
        const sockaddr_in local = DiscoveryAddress(port.m_dwLocalAddress);
        if (::bind(port.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
            // Read before Close, whose own socket calls could replace the thread's last error; it
            // is put back afterwards.
            error = ::WSAGetLastError();
            port.Close();
            ::WSASetLastError(error);
        }
    }
    const int enable = 1;
    // Winsock refuses a send to the broadcast address on a socket without this option.
    if (port.m_hSocket != INVALID_SOCKET)
        ::setsockopt(port.m_hSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&enable), sizeof enable);
    return error;
}

}  // namespace

void CreateEthernetPorts(EthernetPortList& ports, CWnd* owner)
{
    // The address table is in network byte order, so the constants are converted before they are
    // compared.
    const uint32_t any = ::htonl(INADDR_ANY);
    const uint32_t loopback = ::htonl(INADDR_LOOPBACK);
    for (const uint32_t address : LocalAddresses()) {
        if (address == any || address == loopback)
            continue;
        auto* port = new CEthernetPort(address);
        const int error = OpenPort(*port);
        if (error != 0) {
            wchar_t text[64];
            std::swprintf(text, sizeof text / sizeof text[0], L"Server Receive Socket Create() failed: %d", error);
            AfxMessageBox(text, MB_OK);
        }
        port->m_pOwner = owner;
        // A port that failed to open is listed too, after its message; from here on the list is
        // what keeps the pointer for deletion.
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
        // GetNext moves position on before the port is deleted, so the loop does not depend on the
        // freed object.
        CEthernetPort* port = ports.GetNext(position);
        port->Close();
        delete port;
    }
    ports.RemoveAll();
}
