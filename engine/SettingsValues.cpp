#include "engine/SettingsValues.h"

#include "engine/ValueText.h"
#include "config/SettingsSequence.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"
#include "discovery/Ipv4Subnet.h"

#include <array>

namespace {

// The three addresses of a change or of a device's settings, each with its name.
const char* const AddressNames[] = {"address", "netmask", "gateway"};

std::array<const char*, 3> AddressTexts(const NetworkConfig& config)
{
    return {config.inet_address, config.inet_netmask, config.inet_gateway};
}

std::array<std::optional<uint32_t>, 3> AddressValues(const SettingsChange& change)
{
    return {change.address, change.netmask, change.gateway};
}

// "address '=1+2' is not an IPv4 address in dotted form", "netmask 'x'
// and gateway (no text) are not IPv4 addresses in dotted form": each of the
// device's addresses as read that is not dotted IPv4 text and not `skipped`;
// empty when there is none.
std::string UndottedText(const NetworkConfig& config, const std::array<bool, 3>& skipped)
{
    const auto texts = AddressTexts(config);
    std::vector<std::string> undotted;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!skipped[i] && !ParseDottedText(texts[i]))
            undotted.push_back(std::string(AddressNames[i]) + " " + (*texts[i] ? Quoted(texts[i]) : "(no text)"));
    }
    if (undotted.empty())
        return {};
    return SentenceList(undotted) +
           (undotted.size() == 1 ? " is not an IPv4 address" : " are not IPv4 addresses") + " in dotted form";
}

// Why a change to automatic mode cannot write back the device's own
// addresses that it leaves unset: each that is not dotted IPv4 text, with
// what was read; empty when every one is.
std::string UnusableOwnAddresses(const SettingsChange& change, const NetworkConfig& current)
{
    const auto given = AddressValues(change);
    const std::string undotted =
        UndottedText(current, {given[0].has_value(), given[1].has_value(), given[2].has_value()});
    if (undotted.empty())
        return {};
    return "The device's " + undotted +
           ", and a change to dhcp writes the device's own addresses back; nothing was written.";
}

}  // namespace

std::string CheckStaticSettings(uint32_t address, uint32_t netmask, uint32_t gateway)
{
    if (!IsContiguousNetmask(netmask))
        return "The netmask " + DottedText(netmask) + " is not contiguous.";
    const uint32_t mask = HostOrder(netmask);
    const uint32_t network = HostOrder(address) & mask;
    const std::string subnetText = SubnetText({address, netmask});
    const std::string subnet = " of the subnet " + subnetText + ".";
    const auto hostPart = [mask](uint32_t value) { return HostOrder(value) & ~mask; };
    if (hostPart(address) == 0)
        return "The address " + DottedText(address) + " is the network address" + subnet;
    if (hostPart(address) == ~mask)
        return "The address " + DottedText(address) + " is the broadcast address" + subnet;
    if (gateway == 0)
        return {};
    if (gateway == address)
        return "The gateway " + DottedText(gateway) + " is the address itself.";
    if ((HostOrder(gateway) & mask) != network)
        return "The gateway " + DottedText(gateway) + " is not inside the subnet " + subnetText + ".";
    if (!IsHostOfSubnet(gateway, {address, netmask}))
        return "The gateway " + DottedText(gateway) + " is the network or broadcast address" + subnet;
    return {};
}

std::string UndottedAddresses(const NetworkConfig& config) { return UndottedText(config, {false, false, false}); }

FilledSettings FillSettings(const SettingsChange& change, const NetworkConfig& current)
{
    const uint32_t address = change.address.value_or(NetworkValueOf(current.inet_address));
    const uint32_t netmask = change.netmask.value_or(NetworkValueOf(current.inet_netmask));
    const uint32_t gateway = change.gateway.value_or(NetworkValueOf(current.inet_gateway));
    FilledSettings filled;
    filled.config = NetworkConfigOf(ModeFromAddressSource(change.dhcp ? 0 : 1), address, netmask, gateway);
    filled.error = change.dhcp ? UnusableOwnAddresses(change, current) : CheckStaticSettings(address, netmask, gateway);
    return filled;
}

std::vector<std::string> SettingsDifferences(const SettingsChange& planned, const NetworkConfig& actual)
{
    const std::string mode = ModeName(actual.inet_ipmode);
    const std::string plannedMode = planned.dhcp ? "dhcp" : "static";
    if (mode != plannedMode)
        return {"mode " + mode + " instead of " + plannedMode};
    std::vector<std::string> differences;
    if (planned.dhcp)
        return differences;
    const auto values = AddressTexts(actual);
    const auto wanted = AddressValues(planned);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value that is no address is the device's own bytes: not repeated.
        const std::optional<uint32_t> got = ParseDottedText(values[i]);
        if (wanted[i] && got != wanted[i])
            differences.push_back(std::string(AddressNames[i]) + " " + (got ? DottedText(*got) : "unreadable") +
                                  " instead of " + DottedText(*wanted[i]));
    }
    return differences;
}
