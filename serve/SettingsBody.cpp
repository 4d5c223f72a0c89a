/*
 * Turns the JSON text of a settings change into a SettingsBody and renders problems as JSON.
 * FlatMembers first reduces the text to a map of names and raw values; ReadReboot and ReadChange
 * then each take their members from that map and append to one shared list of problems. Bad input
 * is reported through that list, so a caller has to look at it before using the change.
 */
#include "serve/SettingsBody.h"

#include "engine/JsonWriter.h"
#include "engine/SettingsInput.h"
#include "engine/ValueText.h"
#include "config/JsonDocument.h"

#include <map>
#include <optional>

namespace {

// A member's value: its bytes as written (a string's without its quotes),
// and whether it is a JSON string.
struct MemberValue {
    std::string text;
    bool isString = false;
};

// The members of a flat JSON object, by name; nothing when `text` is not
// one object whose values are all strings, numbers or literals.
std::optional<std::map<std::string, MemberValue>> FlatMembers(const std::string& text)
{
    JsonDocument document;
    document.Load(text.c_str());
    // The object has to end at the last character that is not white space: {"mode":"dhcp"} ends at
    // 15, so a line end after it passes, while a further x is refused. Load gets a C string, so
    // this also catches text behind a NUL byte.
    if (document.tokenCount < 1 || document.tokens[0].type != JsonTokenType::Object ||
        document.tokens[0].end != static_cast<int32_t>(text.find_last_not_of(" \t\r\n") + 1))
        return std::nullopt;
    std::map<std::string, MemberValue> members;
    for (int32_t i = 1; i + 1 < document.tokenCount; i += 2) {
        const JsonToken& key = document.tokens[i];
        const JsonToken& value = document.tokens[i + 1];
        if (key.type != JsonTokenType::String || key.size != 1 ||
            (value.type != JsonTokenType::String && value.type != JsonTokenType::Primitive))
            return std::nullopt;
        members[text.substr(key.start, key.end - key.start)] = {text.substr(value.start, value.end - value.start),
                                                                value.type == JsonTokenType::String};
    }
    // Equal names collapse into one map entry, so {"mode":"dhcp","mode":"static"} has size 2 but
    // one member and is refused. Two distinct members need 1 + 2 * 2 = 5 tokens.
    if (static_cast<std::size_t>(document.tokens[0].size) != members.size() ||
        document.tokenCount != 1 + 2 * document.tokens[0].size)
        return std::nullopt;
    return members;
}

// "reboot", a JSON boolean: a string "false" is no answer to whether to reboot.
void ReadReboot(const std::map<std::string, MemberValue>& members, SettingsBody& body)
{
    const auto reboot = members.find("reboot");
    if (reboot == members.end())
        return;
    const MemberValue& value = reboot->second;
    const bool isBoolean = !value.isString && (value.text == "true" || value.text == "false");
    if (!isBoolean)
        body.problems.emplace_back("reboot", "reboot is true or false, a JSON boolean without quotes.");
    // Only a plain false turns the reboot off; a wrong value, such as 0 or a quoted "false", is a
    // problem and leaves reboot true.
    body.reboot = !(isBoolean && value.text == "false");
}

// The mode and the addresses, as JSON strings, read as every settings change is.
void ReadChange(const std::map<std::string, MemberValue>& members, SettingsBody& body)
{
    SettingsInput input;
    // Both arrays share one index, so their order must match. An absent member leaves its optional
    // unset, which is distinct from a member given as an empty string.
    std::optional<std::string>* const texts[] = {&input.mode, &input.address, &input.netmask, &input.gateway};
    const char* const names[] = {"mode", "address", "netmask", "gateway"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto member = members.find(names[i]);
        if (member == members.end())
            continue;
        if (!member->second.isString) {
            body.problems.emplace_back(names[i], std::string("The ") + names[i] +
                                                     " is given as a JSON string, in double quotes.");
            // The change keeps its default value here, since ReadSettingsChange is not asked about
            // input that is only partly filled.
            return;
        }
        *texts[i] = member->second.text;
    }
    const SettingsChangeRead read = ReadSettingsChange(input);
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
    ReadReboot(*members, body);
    ReadChange(*members, body);
    return body;
}

JsonObject ProblemsJsonObject(const std::vector<std::pair<std::string, std::string>>& problems)
{
    JsonObject byMember;
    for (const auto& [member, sentence] : problems)
        byMember.AddString(member, sentence);
    // Add takes text that is already JSON, so the inner object is nested and not quoted as a
    // string.
    return JsonObject().Add("problems", byMember.Text());
}

std::string ProblemsJson(const std::vector<std::pair<std::string, std::string>>& problems)
{
    return ProblemsJsonObject(problems).Text();
}
