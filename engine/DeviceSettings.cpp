#include "engine/DeviceSettings.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"

#include <utility>
#include <vector>

namespace {

std::string DeviceText(uint32_t ipAddress) { return "The device " + DottedText(ipAddress); }

// The exchange as the settings sequence takes it: why each exchange brought
// no answer (empty when it did) is added to `failures`, in order. Once the
// exchange's path stops a request, `stopped` holds why, and nothing more
// goes out. `sending` hears of each request right before it goes out.
JsonTransport Recording(const JsonExchange& exchange, std::vector<std::string>& failures,
                        std::optional<Failure>& stopped, const WriteSending& sending = {})
{
    return [&exchange, &failures, &stopped, sending](uint32_t address, const std::string& request) {
        if (stopped) {
            failures.push_back("was not sent the request");
            return std::string();
        }
        const WriteStep step = failures.empty() ? WriteStep::Settings : WriteStep::Reboot;
        ExchangeAnswer answer = exchange(address, request, [&sending, step] {
            if (sending)
                sending(step);
        });
        stopped = std::move(answer.stopped);
        failures.push_back(std::move(answer.failure));
        return std::move(answer.text);
    };
}

// Why a request of the device's was stopped, as a sentence: `device`, what
// it was not (`undone`: "read", "written", "rebooted") and what the path said.
Failure StoppedFailure(const std::string& device, const Failure& stopped, const char* undone, bool settingsSent)
{
    const std::string notRebooted = " no reboot was sent: its settings take effect at its next restart.";
    if (stopped.status == ExitStatus::Interrupted)
        return {stopped.status, settingsSent ? device + " was sent its settings, then interrupted;" + notRebooted
                                             : device + " was not " + undone + ": interrupted first."};
    if (!settingsSent)
        return stopped;
    return {stopped.status, stopped.sentence + " It had been sent its settings before;" + notRebooted};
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
    std::optional<Failure> stopped;
    read = ReadSettings(Recording(exchange, failures, stopped), ipAddress);
    if (stopped)
        return StoppedFailure(DeviceText(ipAddress), *stopped, "read", false);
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
                                           const NetworkConfig& config, bool reboot, const WriteSending& sending)
{
    const std::string device = DeviceText(ipAddress);
    // Why each exchange of the write brought no answer: config.set, then reboot.
    std::vector<std::string> failures;
    std::optional<Failure> stopped;
    bool settingsSent = false;
    const WriteSending told = [&settingsSent, &sending](WriteStep step) {
        settingsSent = settingsSent || step == WriteStep::Settings;
        if (sending)
            sending(step);
    };
    const SettingsWrite write = WriteSettings(Recording(exchange, failures, stopped, told), ipAddress, config, reboot);
    if (stopped)
        return StoppedFailure(device, *stopped, "written", settingsSent);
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

std::optional<Failure> RebootDevice(const JsonExchange& exchange, uint32_t ipAddress)
{
    std::vector<std::string> failures;
    std::optional<Failure> stopped;
    const std::string answer = SendReboot(Recording(exchange, failures, stopped), ipAddress);
    if (stopped)
        return StoppedFailure(DeviceText(ipAddress), *stopped, "rebooted", false);
    return RebootFailure(DeviceText(ipAddress), answer, failures.back(), false);
}

const char* const WrittenNotRebootedText = "Settings written; no reboot was sent: they take effect at its next restart.";

std::string SettingsWrittenText(uint32_t ipAddress, bool rebooted)
{
    return "Settings written to " + DottedText(ipAddress) + (rebooted ? "; it reboots." : "; not rebooted.");
}

std::string TooOldText(const DeviceInfo& device)
{
    return DeviceText(device.ipAddress) + " has version " + VersionAscii(device) +
           ", too old for its settings to be configured (from 0x20016 on).";
}
