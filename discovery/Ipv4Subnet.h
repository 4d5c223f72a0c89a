// IPv4 subnet arithmetic, on addresses and netmasks in network byte order as
// the program holds them (Ipv4Address.h). The one place where masks are
// computed: in host order, the first octet in the most significant byte, so
// that a mask is shifts and complements.
#pragma once

#include <cstdint>
#include <string>

// Network order to host order and back.
uint32_t HostOrder(uint32_t networkValue);
uint32_t NetworkOrder(uint32_t hostValue);

// An address and the netmask of its subnet.
struct Ipv4Subnet {
    uint32_t address;
    uint32_t netmask;
};

// The netmask of a prefix length 1 to 32 ("/24" gives 255.255.255.0).
uint32_t NetmaskOfPrefix(unsigned prefix);
// True for a netmask whose one bits all come before its zero bits, with at
// least one one bit (0.0.0.0 is no netmask).
bool IsContiguousNetmask(uint32_t netmask);

// True when `address` is a host address of `subnet`: inside it, and neither
// its network nor its broadcast address (which a /31 and a /32 do not have).
bool IsHostOfSubnet(uint32_t address, const Ipv4Subnet& subnet);

// The subnet as its network address and prefix length: "10.77.1.0/24". The
// netmask is taken to be contiguous.
std::string SubnetText(const Ipv4Subnet& subnet);
