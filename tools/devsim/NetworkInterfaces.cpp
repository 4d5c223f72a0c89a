#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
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

bool AddInterfaceAddress(uint32_t ip, int prefixLength, const std::string& interfaceName, std::string& error)
{
    std::string cidr = FormatIPv4(ip) + "/" + std::to_string(prefixLength);
    std::string ipTool = "ip", addr = "addr", add = "add", dev = "dev", name = interfaceName;
    char* argv[] = {ipTool.data(), addr.data(), add.data(), cidr.data(), dev.data(), name.data(), nullptr};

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
        spawned = ::posix_spawnp(&child, tool, nullptr, &attributes, argv, environ);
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
        error = "ip addr add " + cidr + " dev " + interfaceName + " failed";
        return false;
    }
    return true;
}

}  // namespace devsim
