#include "cli/DeviceSettings.h"

#include "cli/Console.h"
#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <utility>
#include <vector>

namespace {

std::string DeviceText(uint32_t ipAddress) { return "The device " + DottedText(ipAddress); }

// The exchange as the settings sequence takes it: why each exchange brought
// no answer (empty when it did) is added to `failures`, in order. With a
// `check`, a request goes out only while the check passes; the first time it
// does not, `blocked` holds why, and nothing more goes out.
JsonTransport Recording(const JsonExchange& exchange, std::vector<std::string>& failures,
                        const WriteCheck& check = {}, std::optional<Failure>* blocked = nullptr)
{
    return [&exchange, &failures, check, blocked](uint32_t address, const std::string& request) {
        if (check && !*blocked)
            *blocked = check();
        if (check && *blocked) {
            failures.push_back("was not sent the request");
            return std::string();
        }
        ExchangeAnswer answer = exchange(address, request);
        failures.push_back(std::move(answer.failure));
        return std::move(answer.text);
    };
}

// What the device's answer to "reboot" means once its settings were taken
// (`afterWrite`) or alone; `failure`: why no answer came, when none did.
std::optional<Failure> RebootFailure(const std::string& device, const std::string& answer, const std::string& failure,
                                     bool afterWrite)
{
    const std::string took = afterWrite ? " took the settings but" : "";
    switch (ClassifyRebootAnswer(answer)) {
    case RebootAnswer::Accepted:
        return std::nullopt;
    case RebootAnswer::None:
        return Failure{ExitStatus::NoAnswer, device + took + " " + failure + (afterWrite ? " (reboot)." : ".")};
    case RebootAnswer::Refused:
        return Failure{ExitStatus::Refused, device + took + " refused the reboot; " +
                                                (afterWrite ? "they take" : "settings written to it take") +
                                                " effect at its next restart."};
    case RebootAnswer::Unreadable:
        break;
    }
    return Failure{ExitStatus::NotSettings,
                   device + took + " answered the reboot with neither a result nor an error; it may not restart."};
}

}  // namespace

std::optional<Failure> ReadDeviceSettings(const JsonExchange& exchange, uint32_t ipAddress, SettingsRead& read)
{
    std::vector<std::string> failures;
    read = ReadSettings(Recording(exchange, failures), ipAddress);
    switch (read.answer) {
    case AnswerKind::Readable:
        return std::nullopt;
    case AnswerKind::Empty:
        return Failure{ExitStatus::NoAnswer, DeviceText(ipAddress) + " " + failures.back() + "."};
    case AnswerKind::Unreadable:
        break;
    }
    return Failure{ExitStatus::NotSettings,
                   DeviceText(ipAddress) + " did not answer config.get with readable settings."};
}

std::optional<Failure> WriteDeviceSettings(const JsonExchange& exchange, uint32_t ipAddress,
                                           const NetworkConfig& config, bool reboot, const WriteCheck& check)
{
    const std::string device = DeviceText(ipAddress);
    // Nothing is written once the user has asked to stop; a write already
    // sent still gets its reboot, so that no device is left written and not
    // restarted by this program.
    if (Interrupted())
        return Failure{ExitStatus::Interrupted, device + " was not written: interrupted first."};
    // Why each exchange of the write brought no answer: config.set, then reboot.
    std::vector<std::string> failures;
    std::optional<Failure> blocked;
    const SettingsWrite write = WriteSettings(Recording(exchange, failures, check, &blocked), ipAddress, config, reboot);
    if (blocked)
        return blocked;
    if (write.refused)
        return Failure{ExitStatus::Refused, device + " refused the settings; no reboot was sent."};
    // An answer that is empty or no JSON is no refusal: the reboot went out, as from the window.
    const std::string rebootNote = write.rebootSent ? "; the reboot request was sent all the same." : ".";
    if (write.answer == AnswerKind::Empty)
        return Failure{ExitStatus::NoAnswer, device + " " + failures.front() + " (config.set)" + rebootNote};
    if (write.answer == AnswerKind::Unreadable)
        return Failure{ExitStatus::NotSettings, device + " did not answer config.set with JSON" + rebootNote};
    if (!write.rebootSent)
        return std::nullopt;
    return RebootFailure(device, write.rebootAnswer, failures.back(), true);
}

std::optional<Failure> RebootDevice(const JsonExchange& exchange, uint32_t ipAddress, const WriteCheck& check)
{
    std::vector<std::string> failures;
    std::optional<Failure> blocked;
    const std::string answer = SendReboot(Recording(exchange, failures, check, &blocked), ipAddress);
    if (blocked)
        return blocked;
    return RebootFailure(DeviceText(ipAddress), answer, failures.back(), false);
}

std::string SettingsWrittenText(uint32_t ipAddress, bool rebooted)
{
    return "Settings written to " + DottedText(ipAddress) + (rebooted ? "; it reboots." : "; not rebooted.");
}

std::string TooOldText(const DeviceInfo& device)
{
    return DeviceText(device.ipAddress) + " has version " + VersionAscii(device) +
           ", too old for its settings to be configured (from 0x20016 on).";
}
