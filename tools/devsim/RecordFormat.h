// The lines of devsim's record file: one JSON object per line, pure ASCII
// (bytes >= 0x80 in texts become \u00XX), byte contents as lower-case hex.
// Addresses are host order, first octet most significant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

struct Endpoint {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// {"proto":"udp","src":"10.77.1.1:23","dst":"255.255.255.255:23","hex":"ff0402fb"}
std::string UdpReceivedRecord(Endpoint source, Endpoint destination, const uint8_t* data, size_t count);

// {"proto":"udp-sent","device":"10.77.1.2","dst":"10.77.1.1:23","hex":"fe54..."}
std::string UdpSentRecord(uint32_t device, Endpoint destination, const std::vector<uint8_t>& datagram);

// {"proto":"tcp","port":2353,"device":"10.77.1.2","src":"10.77.1.1:40000","hex":"7b22..."}
std::string TcpRecord(uint16_t port, uint32_t device, Endpoint source, std::string_view request);

// {"proto":"http","device":"10.77.1.2","path":"/"}
std::string HttpRecord(uint32_t device, std::string_view path);

// {"proto":"restart","device":"10.77.1.2","address":"10.77.1.50","ipmode":0}
// with "error":"..." added when the new address could not be taken.
std::string RestartRecord(uint32_t device, uint32_t newAddress, int ipMode, std::string_view error);

// {"proto":"down","device":"10.77.1.2"}: a device that does not come back
// from its reboot.
std::string DownRecord(uint32_t device);

// {"proto":"away","device":"10.77.1.2","ms":1000}: a device that restarts
// and is away for the given time; its "restart" line follows when it is back.
std::string AwayRecord(uint32_t device, int milliseconds);

}  // namespace devsim
