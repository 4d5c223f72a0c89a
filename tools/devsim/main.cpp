// devsim: plays one or many discovery/configuration devices inside a network
// namespace, for the end-to-end tests. See README.md beside this file.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DeviceProfile.h"
#include "EventLoop.h"
#include "Recorder.h"
#include "Simulator.h"

namespace {

// False only when the file cannot be opened; an empty file succeeds with empty text.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// Profiles from the command line come first, then the lines of the devices file, and the resulting
// order is the order of devices. The first profile that fails to parse ends the call, with its
// text quoted in error; devices may then already hold the earlier ones.
bool CollectDevices(const devsim::Options& options, std::vector<devsim::DeviceProfile>& devices, std::string& error)
{
    std::vector<std::string> texts = options.deviceProfiles;
    if (!options.devicesFile.empty()) {
        std::string content;
        if (!ReadFile(options.devicesFile, content)) {
            error = "cannot read " + options.devicesFile;
            return false;
        }
        for (std::string& line : devsim::ProfileLinesOf(content)) texts.push_back(std::move(line));
    }
    for (const std::string& text : texts) {
        devsim::DeviceProfile profile;
        std::string reason;
        if (!devsim::ParseDeviceProfile(text, profile, reason)) {
            error = "device \"" + text + "\": " + reason;
            return false;
        }
        devices.push_back(std::move(profile));
    }
    if (devices.empty()) error = "no devices";
    return !devices.empty();
}

// Three sockets per device plus the connections in flight.
void RaiseDescriptorLimit(size_t deviceCount)
{
    // For 500 devices this asks for 2524 descriptors.
    const rlim_t needed = static_cast<rlim_t>(deviceCount) * 3 + 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
    limit.rlim_cur = needed;
    // setrlimit refuses a soft limit above the hard one, so the hard limit is lifted with it; that
    // takes privilege. The outcome is not checked, and startup goes on with whatever limit is in
    // force.
    if (limit.rlim_max < needed) limit.rlim_max = needed;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Written to a temporary name and renamed, so that a reader never sees an
// empty file.
bool AnnounceReady(const std::string& readyFile)
{
    if (readyFile.empty()) {
        std::fputs("ready\n", stdout);
        return std::fflush(stdout) == 0;
    }
    // The temporary file sits in the same directory, so the rename stays within one file system
    // and replaces the target in one step.
    const std::string temporary = readyFile + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << "ready\n";
        // Output is buffered, so only the flush shows whether the text could be written; a file
        // that failed to open is caught here too. The enclosing block closes the file before the
        // rename.
        if (!file.flush()) return false;
    }
    return std::rename(temporary.c_str(), readyFile.c_str()) == 0;
}

}  // namespace

// Exit status 2 means a bad command line or device list, 1 a failure while starting up, and 0 that
// help was shown or the loop ended.
int main(int argc, char** argv)
{
    devsim::Options options;
    std::string error;
    if (!devsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "devsim: " << error << "\n" << devsim::UsageText();
        return 2;
    }
    if (options.help) {
        std::cout << devsim::UsageText();
        return 0;
    }
    std::vector<devsim::DeviceProfile> devices;
    if (!CollectDevices(options, devices, error)) {
        std::cerr << "devsim: " << error << "\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Comes before the simulator starts, so that the higher limit is in force when the devices'
    // sockets are opened.
    RaiseDescriptorLimit(devices.size());

    devsim::Recorder recorder;
    devsim::EventLoop loop;
    if (!recorder.Open(options.recordFile, error) || !loop.Open(error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }
    // Declared after recorder and loop, so it is destroyed before them, while the objects it was
    // given still exist.
    devsim::Simulator simulator(options, std::move(devices), recorder, loop);
    if (!simulator.Start(error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }
    // Announced only after Start has succeeded, so a test that waits for this signal does not run
    // against devices that failed to start.
    if (!AnnounceReady(options.readyFile)) {
        std::cerr << "devsim: cannot write " << options.readyFile << "\n";
        return 1;
    }
    loop.Run();
    return 0;
}
