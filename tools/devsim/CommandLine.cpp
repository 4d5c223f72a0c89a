/*
 * Turns devsim's argument list into an Options value, without touching files or sockets. Most
 * options take the next argument as their value; --help, -h and --no-tcp stand alone. The first
 * problem ends the parse with a reason in error, and the checks for required options wait until
 * the whole list has been read.
 */
#include "CommandLine.h"

#include "ValueText.h"

namespace devsim {

namespace {

// The cap of 65535 means the cast to uint16_t loses nothing. Only --http-port allows 0; on failure
// port keeps its old value.
bool ParsePort(const std::string& text, bool zeroAllowed, uint16_t& port)
{
    const auto number = ParseUnsigned(text, 65535);
    if (!number || (*number == 0 && !zeroAllowed)) return false;
    port = static_cast<uint16_t>(*number);
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error)
{
    options = Options{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            // Help returns at once, so it works without --record or a device, and later arguments
            // are not looked at.
            options.help = true;
            return true;
        }
        if (name == "--no-tcp") {
            options.noTcp = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            // A trailing --record gives "--record needs a value", a trailing foo gives "unexpected
            // argument 'foo'".
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument '" + name + "'";
            return false;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (name == "--record") options.recordFile = value;
        else if (name == "--ready-file") options.readyFile = value;
        else if (name == "--device") options.deviceProfiles.push_back(value);
        else if (name == "--devices-file") options.devicesFile = value;
        else if (name == "--udp-port") ok = ParsePort(value, false, options.udpPort);
        else if (name == "--json-port") ok = ParsePort(value, false, options.jsonPort);
        else if (name == "--http-port") ok = ParsePort(value, true, options.httpPort);
        else if (name == "--spread-ms") {
            const auto number = ParseUnsigned(value, 600000);
            ok = number.has_value();
            if (ok) options.spreadMs = static_cast<int>(*number);
        } else {
            error = "unknown option '" + name + "'";
            return false;
        }
        // Empty text is refused for the plain string options too, because the checks below read an
        // empty string as an option that was not given.
        if (!ok || value.empty()) {
            error = "bad value for " + name + ": '" + value + "'";
            return false;
        }
    }
    if (options.recordFile.empty()) {
        error = "--record FILE is required";
        return false;
    }
    if (options.deviceProfiles.empty() && options.devicesFile.empty()) {
        error = "give at least one --device PROFILE or a --devices-file FILE";
        return false;
    }
    return true;
}

const char* UsageText()
{
    return "usage: devsim --record FILE [--ready-file FILE] [--udp-port 23] [--json-port 2353]\n"
           "              [--http-port 80] [--no-tcp] [--spread-ms T]\n"
           "              --device PROFILE [--device PROFILE ...] | --devices-file FILE\n"
           "PROFILE: space-separated key=value pairs, e.g. \"ip=10.77.1.2 serial=42 desc=Pump%201\";\n"
           "see tools/devsim/README.md for the keys.\n";
}

}  // namespace devsim
