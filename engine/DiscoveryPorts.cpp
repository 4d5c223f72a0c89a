/*
 * Waits on the sockets of every port together, then reads those reported readable, matched to
 * m_ports by index.
 */
#include "engine/DiscoveryPorts.h"

void DiscoveryPorts::Receive(int timeoutMs, const std::function<void(const Datagram&)>& onDatagram)
{
    std::vector<NativeSocket> sockets;
    for (const Port& port : m_ports)
        sockets.push_back(port.socket);
    for (const std::size_t index : WaitReadable(sockets, timeoutMs))
        ReadWaiting(m_ports[index], onDatagram);
}
