/*
 * Turns settings as read into one CSV record. The mode is decided first, so a dhcp device's
 * addresses are neither checked nor written, and a static row is given exactly when PlanRowRefusal
 * has nothing to say.
 */
#include "engine/PlanText.h"

#include "engine/CsvWriter.h"
#include "engine/SettingsValues.h"
#include "config/SettingsSequence.h"

namespace {

bool IsDhcp(const NetworkConfig& config) { return std::string(ModeName(config.inet_ipmode)) == "dhcp"; }

}  // namespace

std::string PlanHeading() { return "mac,mode,address,netmask,gateway\r\n"; }

std::optional<std::string> PlanRowRefusal(const NetworkConfig& config)
{
    const std::string undotted = IsDhcp(config) ? std::string() : UndottedAddresses(config);
    if (undotted.empty())
        return std::nullopt;
    return "its " + undotted;
}

std::optional<std::string> PlanRowText(const std::string& mac, const NetworkConfig& config)
{
    if (IsDhcp(config))
        return CsvRecordText({mac, "dhcp", "", "", ""});
    // A caller that gets no row here can rely on PlanRowRefusal giving its reason for the same
    // settings.
    if (PlanRowRefusal(config))
        return std::nullopt;
    return CsvRecordText({mac, "static", config.inet_address, config.inet_netmask, config.inet_gateway});
}
