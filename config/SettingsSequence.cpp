/*
 * Chains reading, editing, writing and rebooting over a transport supplied by the caller, loading
 * each classified answer into a JsonDocument of its own. RunSettingsSequence calls the edit step
 * even after a failed read, so that step has to look at the answer's kind before it trusts the
 * config. WriteSettings leaves the reboot answer as raw text, which ClassifyRebootAnswer can
 * interpret later.
 */
#include "config/SettingsSequence.h"

namespace {

const char* const SettingNames[] = {"inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"};

// A JSON-RPC answer is one object: an answer that tokenized and starts with
// an object counts as JSON; loose words, which the tokenizer also takes, do not.
AnswerKind KindOf(const JsonDocument& answer)
{
    if (answer.length == 0)
        return AnswerKind::Empty;
    // The count is tested first because it may be zero or a negative JsonError, and then tokens[0]
    // says nothing about this answer.
    const bool isObject = answer.tokenCount > 0 && answer.tokens[0].type == JsonTokenType::Object;
    return isObject ? AnswerKind::Readable : AnswerKind::Unreadable;
}

bool HoldsEverySetting(const JsonDocument& answer)
{
    // Only the names must be present; their values are not checked here.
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
    // Load copies the text, so the temporary string that send returns may end with this statement.
    answer.Load(send(ipAddress, ReadSettingsRequest).c_str());
    SettingsRead read;
    read.answer = KindOf(answer);
    // A JSON object that only reports an error lacks the four settings, so it counts as Unreadable
    // here, while WriteSettings would call it Readable and refused.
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
        // Records that the request was handed to the transport, even when the device gives no
        // answer and rebootAnswer stays empty.
        write.rebootSent = true;
        write.rebootAnswer = SendReboot(send, ipAddress);
    }
    return write;
}

SettingsOutcome RunSettingsSequence(const JsonTransport& send, uint32_t ipAddress, const SettingsEdit& edit)
{
    SettingsOutcome outcome;
    outcome.read = ReadSettings(send, ipAddress);
    if (const std::optional<NetworkConfig> edited = edit(outcome.read))
        outcome.write = WriteSettings(send, ipAddress, *edited, true);
    return outcome;
}

std::string SendReboot(const JsonTransport& send, uint32_t ipAddress) { return send(ipAddress, RebootRequest); }

RebootAnswer ClassifyRebootAnswer(const std::string& answer)
{
    JsonDocument document;
    document.Load(answer.c_str());
    switch (KindOf(document)) {
    case AnswerKind::Empty:
        return RebootAnswer::None;
    case AnswerKind::Unreadable:
        return RebootAnswer::Unreadable;
    case AnswerKind::Readable:
        break;
    }
    // Tested before "result", so an answer holding both names counts as Refused. An object with
    // neither, such as one with just an id, ends as Unreadable.
    if (!document.Find("error").IsEmpty())
        return RebootAnswer::Refused;
    return document.Find("result").IsEmpty() ? RebootAnswer::Unreadable : RebootAnswer::Accepted;
}

// Goes through the dialog's mapping so that the name and the radio position cannot disagree.
const char* ModeName(int32_t inet_ipmode) { return AddressSourceFromMode(inet_ipmode) == 0 ? "dhcp" : "static"; }
