// The discovery ports of one search: one per usable local IPv4 address.
// The main dialog owns the list and calls these from its search operations.
#pragma once

#include "discovery/DeviceReach.h"
#include "discovery/win/EthernetPort.h"
#include "framework/List.h"

#include <vector>

using EthernetPortList = CList<CEthernetPort*, CEthernetPort*>;

// Opens the port's socket: bound to its address and DISCOVERY_PORT, with
// broadcasting allowed and a large receive buffer. Returns 0, or the error
// code of the step that failed, which leaves the port without a socket.
int OpenEthernetPort(CEthernetPort& port);

// Opens a port for every local IPv4 address but 0.0.0.0 and 127.0.0.1 and
// appends it to `ports` with `owner` as its owner, even when its socket could
// not be opened (that failure is shown in a message box). Returns those
// addresses with their netmasks, read from the same table as the ports: the
// networks that judge the reach of the answers the ports receive.
std::vector<LocalNetwork> CreateEthernetPorts(EthernetPortList& ports, CWnd* owner);
// Sends the discovery request once from every port.
void BroadcastDiscoveryRequest(EthernetPortList& ports);
// Closes and deletes every port and empties the list.
void DeleteEthernetPorts(EthernetPortList& ports);
