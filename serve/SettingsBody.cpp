#include "serve/SettingsBody.h"

#include "engine/DeviceOutput.h"
#include "engine/SettingsInput.h"
#include "engine/ValueText.h"
#include "config/JsonDocument.h"

#include <map>
#include <optional>

namespace {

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

// The mode and the addresses, read as every settings change is.
void ReadChange(const std::map<std::string, std::string>& members, SettingsBody& body)
{
    SettingsInput input;
    std::optional<std::string>* const texts[] = {&input.mode, &input.address, &input.netmask, &input.gateway};
    const char* const names[] = {"mode", "address", "netmask", "gateway"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto member = members.find(names[i]);
        if (member != members.end())
            *texts[i] = member->second;
    }
    const SettingsRead read = ReadSettingsChange(input);
    body.change = read.change;
    for (const SettingsProblem& problem : read.problems)
        body.problems.emplace_back(SettingsFieldName(problem.field), problem.sentence);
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
    ReadChange(*members, body);
    return body;
}

std::string ProblemsJson(const std::vector<std::pair<std::string, std::string>>& problems)
{
    std::string json;
    for (const auto& [member, sentence] : problems)
        json += (json.empty() ? "" : ",") + JsonString(member) + ":" + JsonString(sentence);
    return "{\"problems\":{" + json + "}}";
}
