/*
 * Builds each record line by joining fixed JSON keys with formatted values. The results carry no
 * line feed; Recorder::Write adds it. Packet and request contents go through FormatHex, and free
 * text through JsonQuote, so that neither can break the line or its JSON.
 */
#include "RecordFormat.h"

#include <cstdio>

#include "ValueText.h"

namespace devsim {

namespace {

// The quotes are part of the result, so callers must not add their own.
std::string Address(uint32_t ip) { return "\"" + FormatIPv4(ip) + "\""; }

std::string AddressAndPort(Endpoint endpoint)
{
    return "\"" + FormatIPv4(endpoint.ip) + ":" + std::to_string(endpoint.port) + "\"";
}

}  // namespace

std::string UdpReceivedRecord(Endpoint source, Endpoint destination, const uint8_t* data, size_t count)
{
    return "{\"proto\":\"udp\",\"src\":" + AddressAndPort(source) + ",\"dst\":" + AddressAndPort(destination) +
           ",\"hex\":\"" + FormatHex(data, count) + "\"}";
}

std::string UdpSentRecord(uint32_t device, Endpoint destination, const std::vector<uint8_t>& datagram)
{
    // "udp-sent" keeps these apart from the "udp" lines of received datagrams; device is an
    // address without a port.
    return "{\"proto\":\"udp-sent\",\"device\":" + Address(device) + ",\"dst\":" + AddressAndPort(destination) +
           ",\"hex\":\"" + FormatHex(datagram) + "\"}";
}

std::string TcpRecord(uint16_t port, uint32_t device, Endpoint source, std::string_view request)
{
    // port is a JSON number of its own, while the source port is joined to its address inside src.
    return "{\"proto\":\"tcp\",\"port\":" + std::to_string(port) + ",\"device\":" + Address(device) +
           ",\"src\":" + AddressAndPort(source) + ",\"hex\":\"" + FormatHex(request) + "\"}";
}

std::string HttpRecord(uint32_t device, std::string_view path)
{
    // The path is the client's own text, so JsonQuote both quotes and escapes it.
    return "{\"proto\":\"http\",\"device\":" + Address(device) + ",\"path\":" + JsonQuote(path, true) + "}";
}

std::string RestartRecord(uint32_t device, uint32_t newAddress, int ipMode, std::string_view error)
{
    std::string line = "{\"proto\":\"restart\",\"device\":" + Address(device) + ",\"address\":" +
                       Address(newAddress) + ",\"ipmode\":" + std::to_string(ipMode);
    // The key appears only for a non-empty error, so its presence alone tells a reader of the
    // failure.
    if (!error.empty()) line += ",\"error\":" + JsonQuote(error, true);
    return line + "}";
}

std::string DownRecord(uint32_t device)
{
    return "{\"proto\":\"down\",\"device\":" + Address(device) + "}";
}

std::string AwayRecord(uint32_t device, int milliseconds)
{
    return "{\"proto\":\"away\",\"device\":" + Address(device) + ",\"ms\":" + std::to_string(milliseconds) + "}";
}

}  // namespace devsim
