#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "ValueText.h"

extern char** environ;

namespace devsim {

std::optional<std::string> InterfaceOfAddress(uint32_t ip)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (ntohl(address->sin_addr.s_addr) == ip) return std::string(entry->ifa_name);
    }
    return std::nullopt;
}

namespace {

// Runs the ip tool with `args` and waits for it; no shell involved.
bool RunIp(std::vector<std::string> args, std::string& error)
{
    std::string ipTool = "ip";
    std::vector<char*> argv{ipTool.data()};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The loop keeps SIGTERM/SIGINT blocked; the tool must not inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    int spawned = ENOENT;
    // PATH under "ip netns exec" may lack the sbin directories.
    for (const char* tool : {"ip", "/usr/sbin/ip", "/sbin/ip"}) {
        spawned = ::posix_spawnp(&child, tool, nullptr, &attributes, argv.data(), environ);
        if (spawned != ENOENT) break;
    }
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = std::string("cannot run ip: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command = "ip";
        for (std::size_t i = 1; i + 1 < argv.size(); ++i) command += std::string(" ") + argv[i];
        error = command + " failed";
        return false;
    }
    return true;
}

// The prefix length of a netmask (host order) whose one bits come first.
int PrefixOfNetmask(uint32_t mask)
{
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)) != 0) ++length;
    return length;
}

}  // namespace

bool AddInterfaceAddress(uint32_t ip, int prefixLength, const std::string& interfaceName, std::string& error)
{
    return RunIp({"addr", "add", FormatIPv4(ip) + "/" + std::to_string(prefixLength), "dev", interfaceName}, error);
}

bool RemoveInterfaceAddress(uint32_t ip, std::string& error)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET) continue;
        if (ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr) != ip) continue;
        const std::string name = entry->ifa_name;
        // Removing the first address of a subnet would take the others of
        // that subnet with it, unless the kernel promotes one of them.
        std::ofstream("/proc/sys/net/ipv4/conf/" + name + "/promote_secondaries") << "1\n";
        const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        return RunIp({"addr", "del", FormatIPv4(ip) + "/" + std::to_string(PrefixOfNetmask(mask)), "dev", name},
                     error);
    }
    error = "no interface holds " + FormatIPv4(ip);
    return false;
}

}  // namespace devsim
