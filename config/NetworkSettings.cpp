/*
 * Builds the request texts and converts settings between a device's answer, NetworkConfig and the
 * dialog's values. ReadNetworkConfig fills a NetworkConfig from JSON and NetworkConfigOf fills one
 * from numbers; the fields of either can go to FormatWriteRequest.
 */
#include "config/NetworkSettings.h"

#include "discovery/Ipv4Subnet.h"

#include <cstdio>
#include <cstring>

const char ReadSettingsRequest[] =
    R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"], "id": 4858})";

const char RebootRequest[] = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

namespace {

const char WriteRequestFormat[] =
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%d, "inet_address":"%s", "inet_netmask":"%s", "inet_gateway":"%s"}, "id": 8796})";

}  // namespace

NetworkConfig NetworkConfigOf(int32_t inet_ipmode, uint32_t address, uint32_t netmask, uint32_t gateway)
{
    NetworkConfig config;
    config.inet_ipmode = inet_ipmode;
    const auto copyDotted = [](uint32_t networkValue, char (&field)[16]) {
        const std::string text = DottedText(networkValue);
        std::memcpy(field, text.c_str(), text.size() + 1);
    };
    copyDotted(address, config.inet_address);
    copyDotted(netmask, config.inet_netmask);
    copyDotted(gateway, config.inet_gateway);
    return config;
}

std::string FormatWriteRequest(int inet_ipmode, const char* address, const char* netmask, const char* gateway)
{
    // The first call writes nothing and only measures. The buffer then gets one byte more, because
    // snprintf also writes a terminating zero, and the resize drops that byte again.
    const int length = std::snprintf(nullptr, 0, WriteRequestFormat, inet_ipmode, address, netmask, gateway);
    std::string request(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&request[0], request.size(), WriteRequestFormat, inet_ipmode, address, netmask, gateway);
    request.resize(static_cast<size_t>(length));
    return request;
}

NetworkConfig ReadNetworkConfig(const JsonDocument& answer)
{
    NetworkConfig config;
    // An absent mode reads as 0, just like a real mode 0, so the config alone does not show
    // whether the read worked.
    config.inet_ipmode = answer.Find("inet_ipmode").ToInt();
    answer.Find("inet_address").CopyText(config.inet_address, sizeof config.inet_address);
    answer.Find("inet_netmask").CopyText(config.inet_netmask, sizeof config.inet_netmask);
    answer.Find("inet_gateway").CopyText(config.inet_gateway, sizeof config.inet_gateway);
    return config;
}

int AddressSourceFromMode(int32_t inet_ipmode) { return inet_ipmode == 0 ? 1 : 0; }

// Undoes AddressSourceFromMode for modes 0 and 1 only: mode 2 shows as radio 0 and comes back as
// mode 1.
int ModeFromAddressSource(int nAddressSource) { return nAddressSource == 0 ? 1 : 0; }

uint32_t ToDialogValue(uint32_t networkValue) { return HostOrder(networkValue); }

uint32_t FromDialogValue(uint32_t dialogValue) { return NetworkOrder(dialogValue); }

bool SettingsRefused(const JsonDocument& writeAnswer) { return !writeAnswer.Find("error").IsEmpty(); }
