/*
 * Builds the JSON-RPC answer texts by joining strings. Text values go through JsonQuote, while the
 * request's id is copied in exactly as it was written, so a quoted id comes back quoted and a
 * number bare. The functions keep no state between calls.
 */
#include "RpcAnswer.h"

#include <algorithm>

#include "ValueText.h"

namespace devsim {

namespace {

// An empty source means no id could be read, which becomes a bare null.
std::string IdOrNull(std::string_view idSource) { return idSource.empty() ? "null" : std::string(idSource); }

bool IsLeftOut(const RpcBehaviour& behaviour, std::string_view name)
{
    const auto& missing = behaviour.missingMembers;
    return std::find(missing.begin(), missing.end(), name) != missing.end();
}

}  // namespace

std::string FormatGetAnswer(const NetworkSettings& settings, const RpcBehaviour& behaviour,
                            std::string_view idSource)
{
    std::string members;
    // Takes valueJson as finished JSON, so callers quote text themselves. The comma depends on
    // what is already written, so leaving out the first member gives no stray one.
    const auto add = [&](std::string_view name, const std::string& valueJson) {
        if (IsLeftOut(behaviour, name)) return;
        if (!members.empty()) members.push_back(',');
        members += JsonQuote(name) + ":" + valueJson;
    };
    if (behaviour.extraMembers) {
        // Members a real device reports beside the four that matter, with
        // every kind of JSON value, so that readers must skip them.
        add("fw_build", "\"b1207\"");
        add("inet_mtu", "1500");
        add("inet_dns", "[\"10.77.0.53\",\"10.77.0.54\"]");
        add("inet_flags", "{\"dhcp_ok\":true,\"link\":null,\"speed\":-100}");
    }
    // Mode 1 is written as "1" in the quoted form and as 1 otherwise.
    const std::string mode = std::to_string(settings.ipMode);
    add("inet_ipmode", behaviour.ipModeForm == IpModeForm::Quoted ? JsonQuote(mode) : mode);
    add("inet_address", JsonQuote(settings.address));
    add("inet_netmask", JsonQuote(settings.netmask));
    add("inet_gateway", JsonQuote(settings.gateway));
    return "{\"jsonrpc\":\"2.0\",\"result\":{" + members + "},\"id\":" + IdOrNull(idSource) + "}";
}

std::string FormatOkAnswer(std::string_view idSource)
{
    return "{\"jsonrpc\":\"2.0\",\"result\":\"ok\",\"id\":" + IdOrNull(idSource) + "}";
}

std::string FormatErrorAnswer(int code, std::string_view message, std::string_view idSource)
{
    return "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":" +
           JsonQuote(message) + "},\"id\":" + IdOrNull(idSource) + "}";
}

}  // namespace devsim
