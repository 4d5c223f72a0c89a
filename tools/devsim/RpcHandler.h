// What a device does with one complete JSON-RPC request: the answer text and
// the change to its state. Pure logic; the caller sends and applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "DeviceProfile.h"

namespace devsim {

struct RpcOutcome {
    enum class Action { None, StoreSettings, Reboot };

    std::string method;  // empty when the request could not be read
    std::string answer;
    Action action = Action::None;
    NetworkSettings stored;  // the new pending settings for StoreSettings
};

// current: the settings in force; pending: those stored by an earlier
// "config.set" and not yet in force. "config.get" reports the settings in
// force; "config.set" starts from the pending settings (or those in force)
// and overwrites the members it names; "reboot" asks for the restart unless
// the behaviour refuses it (then nothing changes, pending settings stay).
RpcOutcome HandleRpcRequest(std::string_view request, const NetworkSettings& current,
                            const std::optional<NetworkSettings>& pending, const RpcBehaviour& behaviour);

}  // namespace devsim
