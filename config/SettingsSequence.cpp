#include "config/SettingsSequence.h"

namespace {

const char* const SettingNames[] = {"inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"};

// An answer that tokenized into at least one token counts as JSON.
AnswerKind KindOf(const JsonDocument& answer)
{
    if (answer.length == 0)
        return AnswerKind::Empty;
    return answer.tokenCount > 0 ? AnswerKind::Readable : AnswerKind::Unreadable;
}

bool HoldsEverySetting(const JsonDocument& answer)
{
    for (const char* name : SettingNames) {
        if (answer.Find(name).IsEmpty())
            return false;
    }
    return true;
}

}  // namespace

SettingsRead ReadSettings(const JsonTransport& send, uint32_t ipAddress)
{
    JsonDocument answer;
    answer.Load(send(ipAddress, ReadSettingsRequest).c_str());
    SettingsRead read;
    read.answer = KindOf(answer);
    if (read.answer == AnswerKind::Readable && !HoldsEverySetting(answer))
        read.answer = AnswerKind::Unreadable;
    read.config = ReadNetworkConfig(answer);
    return read;
}

SettingsWrite WriteSettings(const JsonTransport& send, uint32_t ipAddress, const NetworkConfig& config, bool reboot)
{
    JsonDocument answer;
    answer.Load(send(ipAddress, FormatWriteRequest(config.inet_ipmode, config.inet_address, config.inet_netmask,
                                                   config.inet_gateway))
                    .c_str());
    SettingsWrite write;
    write.answer = KindOf(answer);
    write.refused = SettingsRefused(answer);
    if (reboot && !write.refused) {
        write.rebootSent = true;
        write.rebootAnswer = SendReboot(send, ipAddress);
    }
    return write;
}

SettingsOutcome RunSettingsSequence(const JsonTransport& send, uint32_t ipAddress, const SettingsEdit& edit,
                                    bool reboot)
{
    SettingsOutcome outcome;
    outcome.read = ReadSettings(send, ipAddress);
    if (const std::optional<NetworkConfig> edited = edit(outcome.read))
        outcome.write = WriteSettings(send, ipAddress, *edited, reboot);
    return outcome;
}

std::string SendReboot(const JsonTransport& send, uint32_t ipAddress) { return send(ipAddress, RebootRequest); }

const char* ModeName(int32_t inet_ipmode) { return AddressSourceFromMode(inet_ipmode) == 0 ? "dhcp" : "static"; }
