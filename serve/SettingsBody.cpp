#include "serve/SettingsBody.h"

#include "engine/JsonWriter.h"
#include "engine/ValueText.h"
#include "config/JsonDocument.h"
#include "discovery/Ipv4Address.h"

#include <map>
#include <optional>

namespace {

const char* const AddressMembers[] = {"address", "netmask", "gateway"};

// The members of a flat JSON object, by name, their values' bytes as
// written; nothing when `text` is not one object whose values are all
// strings, numbers or literals.
std::optional<std::map<std::string, std::string>> FlatMembers(const std::string& text)
{
    JsonDocument document;
    document.Load(text.c_str());
    if (document.tokenCount < 1 || document.tokens[0].type != JsonTokenType::Object ||
        document.tokens[0].end != static_cast<int32_t>(text.find_last_not_of(" \t\r\n") + 1))
        return std::nullopt;
    std::map<std::string, std::string> members;
    for (int32_t i = 1; i + 1 < document.tokenCount; i += 2) {
        const JsonToken& key = document.tokens[i];
        const JsonToken& value = document.tokens[i + 1];
        if (key.type != JsonTokenType::String || key.size != 1 ||
            (value.type != JsonTokenType::String && value.type != JsonTokenType::Primitive))
            return std::nullopt;
        members[text.substr(key.start, key.end - key.start)] = text.substr(value.start, value.end - value.start);
    }
    if (static_cast<std::size_t>(document.tokens[0].size) != members.size() ||
        document.tokenCount != 1 + 2 * document.tokens[0].size)
        return std::nullopt;
    return members;
}

// Each address member given, read into `change`.
void ReadAddresses(const std::map<std::string, std::string>& members, SettingsBody& body)
{
    std::optional<uint32_t>* const values[] = {&body.change.address, &body.change.netmask, &body.change.gateway};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto member = members.find(AddressMembers[i]);
        if (member == members.end())
            continue;
        *values[i] = ParseDottedText(member->second.c_str());
        if (!*values[i])
            body.problems.emplace_back(AddressMembers[i], std::string("The ") + AddressMembers[i] + " " +
                                                              Quoted(member->second) +
                                                              " is not a dotted-decimal IPv4 address (10.1.2.3).");
    }
}

// What the values say together, as set checks them before the device is read.
void CheckStatic(SettingsBody& body)
{
    const SettingsChange& change = body.change;
    if (!change.address) {
        body.problems.emplace_back("address", "Static settings need an address.");
        return;
    }
    if (!change.netmask)
        return;  // checked once the device's own netmask is read
    const std::string problem = CheckStaticSettings(*change.address, *change.netmask, change.gateway.value_or(0));
    if (!problem.empty())
        body.problems.emplace_back(IsContiguousNetmask(*change.netmask) ? "settings" : "netmask", problem);
}

}  // namespace

SettingsBody ReadSettingsBody(const std::string& text)
{
    SettingsBody body;
    const auto members = FlatMembers(text);
    if (!members) {
        body.problems.emplace_back("settings", "The settings are not a JSON object of mode, address, netmask, "
                                               "gateway and reboot.");
        return body;
    }
    for (const auto& [name, value] : *members) {
        if (name != "mode" && name != "reboot" && name != "address" && name != "netmask" && name != "gateway")
            body.problems.emplace_back("settings", "The settings have no member " + Quoted(name) + ".");
    }
    const auto reboot = members->find("reboot");
    if (reboot != members->end() && reboot->second != "true" && reboot->second != "false")
        body.problems.emplace_back("reboot", "reboot is true or false.");
    body.reboot = reboot == members->end() || reboot->second == "true";
    const std::size_t before = body.problems.size();
    ReadAddresses(*members, body);
    const bool addressesRead = body.problems.size() == before;
    const auto mode = members->find("mode");
    const std::string modeText = mode == members->end() ? "" : mode->second;
    if (modeText == "dhcp") {
        body.change.dhcp = true;
        if (members->count("address") || members->count("netmask") || members->count("gateway"))
            body.problems.emplace_back("settings", "The address, netmask and gateway go with static, not with dhcp.");
    } else if (modeText == "static") {
        if (addressesRead)
            CheckStatic(body);
    } else {
        body.problems.emplace_back("mode", "The mode is static or dhcp.");
    }
    return body;
}

JsonObject ProblemsJsonObject(const std::vector<std::pair<std::string, std::string>>& problems)
{
    JsonObject byMember;
    for (const auto& [member, sentence] : problems)
        byMember.AddString(member, sentence);
    return JsonObject().Add("problems", byMember.Text());
}

std::string ProblemsJson(const std::vector<std::pair<std::string, std::string>>& problems)
{
    return ProblemsJsonObject(problems).Text();
}
