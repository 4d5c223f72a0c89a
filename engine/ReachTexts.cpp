/*
 * Builds the messages for devices that cannot be reached by their MAC address with certainty. All
 * functions but the last only join text from the values they are given, and send or look up
 * nothing themselves. NeighbourMismatch also decides: it compares the neighbour entry found with
 * the MAC address expected, and its result is empty when they agree.
 */
#include "engine/ReachTexts.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

std::string SharedRefusalText(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& sharingMacs,
                              const std::string& why)
{
    // `sharingMacs` are the other devices only; the device itself is already named by the start of
    // the sentence.
    return DeviceWithMacText(ipAddress, mac) + " shares its address with " + MacListAscii(sharingMacs) +
           ": a connection to " + DottedText(ipAddress) +
           " may reach another of them. Reaching it by its MAC address needs the host's neighbour entry fixed to "
           "it, which was not possible (" + why + "); run sondar-cli as root. Nothing was sent.";
}

std::string ForeignRefusalText(uint32_t ipAddress, uint64_t mac, const LocalNetwork& heardBy, const std::string& why,
                               const std::string& command)
{
    // `command` is quoted as given. The netmask remark after it matches the two command builders
    // below, which both assume 255.255.255.0.
    return DeviceWithMacText(ipAddress, mac) + " is outside the subnet " + SubnetText(heardBy.Subnet()) +
           " of the local address " + DottedText(heardBy.address) +
           " that heard it, and no address in its subnet could be borrowed for it (" + why +
           "). Run sondar-cli as root, or give the interface an address in the device's subnet (" + command +
           ", with the device's netmask if it is not 255.255.255.0) and search again. Nothing was sent.";
}

std::string LinuxAddAddressCommand(const std::string& interfaceName, uint32_t address)
{
    return "ip addr add " + DottedText(address) + "/24 dev " + interfaceName;
}

std::string WindowsAddAddressCommand(unsigned interfaceIndex, uint32_t address)
{
    return "netsh interface ipv4 add address " + std::to_string(interfaceIndex) + " " + DottedText(address) +
           " 255.255.255.0";
}

std::string AmbiguousAddressText(uint32_t ipAddress, const std::vector<uint64_t>& macs)
{
    return "Devices with the MAC addresses " + MacListAscii(macs) + " all answered from " + DottedText(ipAddress) +
           ": give the MAC address of the one you mean. Nothing was sent.";
}

std::optional<Failure> NeighbourMismatch(uint32_t ipAddress, uint64_t mac, const std::optional<uint64_t>& found)
{
    // An empty optional never equals a value, so a missing neighbour entry is a mismatch too, even
    // for a `mac` of 0.
    if (found == mac)
        return std::nullopt;
    const std::string holds = found ? "holds " + MacKeyAscii(*found) : "holds no MAC address";
    return Failure{ExitStatus::NotSafelyReached,
                   "The host's neighbour entry for " + DottedText(ipAddress) + " " + holds + ", not " +
                       MacKeyAscii(mac) +
                       " of the device found there (another device may have taken the address); nothing more was "
                       "sent to it."};
}
