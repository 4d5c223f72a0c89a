/*
 * Turns one request text into an answer and an action, without changing device state itself. The
 * text is parsed, its id and method are picked out, and the method name selects a branch; a failed
 * check ends with an error answer and the action left at None. The caller must carry out the
 * action for later requests to see a change.
 */
#include "RpcHandler.h"

#include "MiniJson.h"
#include "RpcAnswer.h"
#include "ValueText.h"

namespace devsim {

namespace {

// The first four codes are those JSON-RPC 2.0 defines; Refused lies in the range it leaves to
// servers.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int Refused = -32000;

// inet_ipmode as a number or a number in quotes; only 0 and 1 mean anything.
std::optional<int> IpModeOf(const JsonValue& value)
{
    if (value.kind != JsonValue::Kind::Number && value.kind != JsonValue::Kind::String) return std::nullopt;
    // Both kinds are read through text, so 1 and "1" give the same mode.
    const auto number = ParseUnsigned(value.text, 1);
    if (!number) return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::string> TextOf(const JsonValue& value)
{
    if (value.kind != JsonValue::Kind::String) return std::nullopt;
    return value.text;
}

// Applies the members of a config.set parameter object; false when one of
// them has the wrong type.
bool ApplySetParams(const JsonValue& params, NetworkSettings& settings)
{
    // A failure on a later member leaves earlier ones already written to settings, so the caller
    // must pass a copy it can throw away.
    if (params.kind != JsonValue::Kind::Object) return false;
    if (const JsonValue* mode = params.Member("inet_ipmode")) {
        const auto value = IpModeOf(*mode);
        if (!value) return false;
        settings.ipMode = *value;
    }
    // Pairs each member name with its field so that one loop serves them all; a member not sent
    // keeps the field's value.
    const std::pair<const char*, std::string NetworkSettings::*> addresses[] = {
        {"inet_address", &NetworkSettings::address},
        {"inet_netmask", &NetworkSettings::netmask},
        {"inet_gateway", &NetworkSettings::gateway},
    };
    for (const auto& [name, member] : addresses) {
        const JsonValue* found = params.Member(name);
        if (!found) continue;
        const auto text = TextOf(*found);
        if (!text) return false;
        // Only the JSON type is checked here. Whether the address is usable is decided at the
        // restart.
        settings.*member = *text;
    }
    return true;
}

}  // namespace

RpcOutcome HandleRpcRequest(std::string_view request, const NetworkSettings& current,
                            const std::optional<NetworkSettings>& pending, const RpcBehaviour& behaviour)
{
    RpcOutcome outcome;
    const auto parsed = ParseJson(request);
    if (!parsed) {
        // Without a parsed request there is no id to return, so the answer carries null.
        outcome.answer = FormatErrorAnswer(ParseError, "parse error", "");
        return outcome;
    }
    const JsonValue* id = parsed->Member("id");
    const std::string idSource = id ? id->source : "";
    const JsonValue* method = parsed->Member("method");
    if (parsed->kind != JsonValue::Kind::Object || !method || method->kind != JsonValue::Kind::String) {
        outcome.answer = FormatErrorAnswer(InvalidRequest, "invalid request", idSource);
        return outcome;
    }
    outcome.method = method->text;

    if (outcome.method == "config.get") {
        // The flag decides, not the text, so an empty raw answer can be chosen too. A raw answer
        // goes out without the request's id filled in.
        outcome.answer =
            behaviour.rawAnswerGiven ? behaviour.rawAnswer : FormatGetAnswer(current, behaviour, idSource);
    } else if (outcome.method == "config.set") {
        // Refusal comes before the parameters are read, so even malformed ones get this answer.
        if (behaviour.refuseSet) {
            outcome.answer = FormatErrorAnswer(Refused, "refused", idSource);
            return outcome;
        }
        // Starting from the pending settings lets requests add up: one setting the address and a
        // second setting the gateway leave both pending.
        NetworkSettings stored = pending ? *pending : current;
        const JsonValue* params = parsed->Member("params");
        if (!params || !ApplySetParams(*params, stored)) {
            outcome.answer = FormatErrorAnswer(InvalidParams, "invalid params", idSource);
            return outcome;
        }
        outcome.answer = FormatOkAnswer(idSource);
        outcome.action = RpcOutcome::Action::StoreSettings;
        outcome.stored = stored;
    } else if (outcome.method == "reboot") {
        // What the device does (restart or refuse) and what it says are
        // chosen apart: a raw answer replaces either text.
        if (behaviour.refuseReboot) {
            outcome.answer = FormatErrorAnswer(Refused, "refused", idSource);
        } else {
            outcome.answer = FormatOkAnswer(idSource);
            outcome.action = RpcOutcome::Action::Reboot;
        }
        if (behaviour.rawRebootGiven) outcome.answer = behaviour.rawReboot;
    } else {
        outcome.answer = FormatErrorAnswer(MethodNotFound, "method not found", idSource);
    }
    return outcome;
}

}  // namespace devsim
