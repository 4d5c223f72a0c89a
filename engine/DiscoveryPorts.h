// The discovery sockets of one search: UDP port 23 of the chosen local IPv4
// addresses, the request sent once from each address, and every answer read
// together with the local address that received it. One implementation per
// platform (linux/DiscoveryPortsLinux.cpp, win/DiscoveryPortsWindows.cpp); addresses
// are in network byte order.
#pragma once

#include "engine/Socket.h"
#include "discovery/DeviceReach.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The receive buffer a Linux discovery socket asks for, beyond the system's
// limit when allowed: room for a burst of a thousand answers of 84 bytes (the
// kernel counts several hundred bytes of overhead for each). The Windows
// sockets ask what the window program's do (net/win/DiscoveryReceiveBuffer.h).
constexpr int LinuxDiscoveryReceiveBufferBytes = 4 << 20;

// The host's IPv4 addresses with their netmasks in the system's order, but
// 0.0.0.0 and 127.0.0.1 (on Linux only those of interfaces that are up:
// nothing can be sent from the others).
std::vector<LocalNetwork> LocalNetworks();

// A datagram that a discovery socket received; `data` is valid during the call.
struct Datagram {
    const uint8_t* data;
    int size;
    uint32_t source;
    uint32_t local;
};

// A local address whose socket could not be opened, or whose request could
// not be sent, and the socket error.
struct PortFailure {
    uint32_t address;
    int error;
};

// Where a search's answers come from, and its requests go out: its own
// sockets, or those that a whole process shares (SharedDiscovery).
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    // As DiscoveryPorts::Receive and DiscoveryPorts::Broadcast.
    virtual void Receive(int timeoutMs, const std::function<void(const Datagram&)>& onDatagram) = 0;
    virtual std::vector<PortFailure> Broadcast() = 0;
    // As DiscoveryPorts::Unicast.
    virtual int Unicast(uint32_t local, uint32_t address) = 0;
};

// What Unicast returns when no open socket holds the local address.
constexpr int NoDiscoveryPort = -1;

class DiscoveryPorts : public AnswerSource {
public:
    // Opens the sockets for `addresses` (local addresses), and returns those
    // that failed; the others are open.
    std::vector<PortFailure> Open(const std::vector<uint32_t>& addresses);
    bool IsEmpty() const { return m_ports.empty(); }

    // Sends the discovery request once from every open address, and returns
    // those whose send failed.
    std::vector<PortFailure> Broadcast() override;
    // Sends the discovery request to `address` alone, from port 23 of
    // `local`: 0, the socket error, or NoDiscoveryPort.
    int Unicast(uint32_t local, uint32_t address) override;

    // Waits at most `timeoutMs` (negative: without limit) for an answer, then
    // reads every datagram waiting on the sockets. Returns without a datagram
    // when the time passed or a signal interrupted the wait.
    void Receive(int timeoutMs, const std::function<void(const Datagram&)>& onDatagram) override;

    // Why a socket could not be opened, to finish "cannot open UDP port 23 of
    // ADDRESS: ...".
    static std::string OpenFailureText(int error);

    // The MAC address of a device whose answer did not carry one, from the
    // system's address resolution; false when it is not known.
    static bool ResolveMac(uint32_t ipAddress, uint8_t (&macAddress)[6]);

private:
    struct Port {
        SocketHandle socket;
        unsigned interfaceIndex = 0;
        std::vector<uint32_t> addresses;  // the request goes out from each
    };
    // Reads the datagrams waiting on `port`, at most this many, so that a
    // flood cannot hold a caller past its time limit (platform part of Receive).
    static constexpr int MaxReadsPerWait = 4096;
    static void ReadWaiting(const Port& port, const std::function<void(const Datagram&)>& onDatagram);

    std::vector<Port> m_ports;
};
