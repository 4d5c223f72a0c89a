#include "engine/PlanText.h"

#include "engine/CsvWriter.h"
#include "config/SettingsSequence.h"

std::string PlanHeading() { return "mac,mode,address,netmask,gateway\r\n"; }

std::string PlanRowText(const std::string& mac, const NetworkConfig& config)
{
    const std::string mode = ModeName(config.inet_ipmode);
    if (mode == "dhcp")
        return CsvField(mac) + ",dhcp,,,\r\n";
    return CsvField(mac) + ",static," + CsvField(config.inet_address) + "," + CsvField(config.inet_netmask) + "," +
           CsvField(config.inet_gateway) + "\r\n";
}
