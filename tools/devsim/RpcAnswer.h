// The texts a device sends back on its JSON-RPC port. Pure formatting.
#pragma once

#include <string>
#include <string_view>

#include "DeviceProfile.h"

namespace devsim {

// The answer to "config.get": a result object holding inet_ipmode (a number,
// or a number in quotes), inet_address, inet_netmask and inet_gateway, plus
// a few unrelated members before them when asked for, minus the members the
// behaviour leaves out. idSource is the request's id as it was written.
std::string FormatGetAnswer(const NetworkSettings& settings, const RpcBehaviour& behaviour,
                            std::string_view idSource);

// {"jsonrpc":"2.0","result":"ok","id":...}
std::string FormatOkAnswer(std::string_view idSource);

// {"jsonrpc":"2.0","error":{"code":...,"message":"..."},"id":...}
std::string FormatErrorAnswer(int code, std::string_view message, std::string_view idSource);

}  // namespace devsim
