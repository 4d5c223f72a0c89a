/*
 * Reads the texts of a settings change into values and gathers every problem instead of stopping
 * at the first. The mode is read first and steers the rest: dhcp ends the reading, static requires
 * addresses, and a bad mode still has its addresses parsed. The values are checked against each
 * other only for static, and only after each address given was read.
 */
#include "engine/SettingsInput.h"

#include "engine/ValueText.h"
#include "discovery/Ipv4Address.h"

namespace {

// In the order of the `texts` and `values` arrays in ReadAddresses, which share its index.
const SettingsField AddressFields[] = {SettingsField::Address, SettingsField::Netmask, SettingsField::Gateway};

class SettingsReader {
public:
    // Only a reference is kept, so the input must outlive the reader; ReadSettingsChange uses the
    // reader within one expression.
    explicit SettingsReader(const SettingsInput& input) : m_input(input) {}

    SettingsChangeRead Read()
    {
        // Case is ignored, so "DHCP" passes. A mode left out and an empty text both become "" and
        // are told as missing.
        const std::string mode = Lowered(m_input.mode.value_or(""));
        if (mode.empty())
            Problem(SettingsField::Mode, "The mode is missing; it is dhcp or static.");
        else if (mode != "dhcp" && mode != "static")
            Problem(SettingsField::Mode, "The mode " + Quoted(*m_input.mode) + " is neither dhcp nor static.");
        if (mode == "dhcp") {
            m_read.change.dhcp = true;
            // The addresses are not parsed here, so one sentence covers them all, however many are
            // given and whatever they hold.
            if (m_input.address || m_input.netmask || m_input.gateway)
                Problem(SettingsField::Settings,
                        "The dhcp mode takes no address, netmask or gateway: the device keeps its own.");
            return m_read;
        }
        // With no known mode the addresses are still read, so that each
        // problem is told at once.
        const bool addressesRead = ReadAddresses(mode == "static");
        if (mode == "static" && addressesRead)
            CheckTogether();
        return m_read;
    }

private:
    void Problem(SettingsField field, std::string sentence) { m_read.problems.push_back({field, std::move(sentence)}); }
    bool ReadAddresses(bool isStatic);
    void CheckTogether();

    const SettingsInput& m_input;
    SettingsChangeRead m_read;
};

// Each address given, into the change; false when one is missing or is not
// an address.
bool SettingsReader::ReadAddresses(bool isStatic)
{
    const std::optional<std::string>* const texts[] = {&m_input.address, &m_input.netmask, &m_input.gateway};
    std::optional<uint32_t>* const values[] = {&m_read.change.address, &m_read.change.netmask,
                                               &m_read.change.gateway};
    // Comparing counts lets the result speak for the addresses alone: a mode problem recorded
    // earlier doesn't make it false.
    const std::size_t before = m_read.problems.size();
    for (std::size_t i = 0; i < 3; ++i) {
        const SettingsField field = AddressFields[i];
        const std::string name = SettingsFieldName(field);
        // A value left out stays unset in the change. Outside a plan row a static change may lack
        // netmask and gateway without a problem, so `change.netmask` can be empty even when this
        // returns true.
        if (!*texts[i]) {
            if (isStatic && m_input.allAddresses)
                Problem(field, "A static row needs an address, a netmask and a gateway (0.0.0.0 for none); the " +
                                   name + " is empty.");
            else if (isStatic && i == 0)
                Problem(field, "Static settings need an address.");
            continue;
        }
        const std::string& text = **texts[i];
        // A zero byte would end the text early for the address parser.
        *values[i] = text.find('\0') == std::string::npos ? ParseDottedText(text.c_str()) : std::nullopt;
        if (!*values[i])
            Problem(field, "The " + name + " " + Quoted(text) + " is not a dotted-decimal IPv4 address (10.1.2.3).");
    }
    return m_read.problems.size() == before;
}

// The values together, once a netmask is known; without one they are
// checked once the device's own netmask is read (FillSettings).
void SettingsReader::CheckTogether()
{
    const SettingsChange& change = m_read.change;
    if (!change.netmask)
        return;
    // The address is set here: a static change without one made ReadAddresses false, and this is
    // not called then. A gateway left out is checked as 0, which stands for none.
    const std::string problem = CheckStaticSettings(*change.address, *change.netmask, change.gateway.value_or(0));
    if (!problem.empty())
        Problem(IsContiguousNetmask(*change.netmask) ? SettingsField::Settings : SettingsField::Netmask, problem);
}

}  // namespace

SettingsChangeRead ReadSettingsChange(const SettingsInput& input) { return SettingsReader(input).Read(); }

const char* SettingsFieldName(SettingsField field)
{
    switch (field) {
    case SettingsField::Mode: return "mode";
    case SettingsField::Address: return "address";
    case SettingsField::Netmask: return "netmask";
    case SettingsField::Gateway: return "gateway";
    // Leaves the switch for the return below, which gives its name.
    case SettingsField::Settings: break;
    }
    return "settings";
}
