// bare_receive_linux: the native reference loop of the sondar-cli discovery
// benchmark. It does what sondar-cli's discovery socket does to get answers,
// and nothing else: one UDP socket bound to an interface (SO_BINDTODEVICE)
// and 0.0.0.0:23, broadcasting allowed, the same receive buffer, the request
// sent once from the given address, then poll and one recvfrom of up to 256
// bytes per datagram, counting those that come from other addresses. It
// prints one JSON line (wall-clock seconds, the clock of the kernel's packet
// time stamps):
//   {"sent":T,"first":T,"last":T,"count":N}
// and ends once nothing has arrived for --idle-ms after the first answer, or
// after --max-ms.
//
//   bare_receive_linux <interface> <local address> [--idle-ms 1500] [--max-ms 20000]
#include "engine/DiscoveryPorts.h"
#include "discovery/DiscoveryProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double WallClockSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bare_receive_linux <interface> <local address> [--idle-ms N] [--max-ms N]\n");
        return 2;
    }
    in_addr local = {};
    if (inet_pton(AF_INET, argv[2], &local) != 1) {
        std::fprintf(stderr, "bare_receive_linux: not an address: %s\n", argv[2]);
        return 2;
    }
    int idleMs = 1500, maxMs = 20000;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--idle-ms") == 0)
            idleMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--max-ms") == 0)
            maxMs = std::atoi(argv[i + 1]);
    }

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int enable = 1;
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(DISCOVERY_PORT);
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, argv[1], static_cast<socklen_t>(std::strlen(argv[1]))) ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable) ||
        bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any)) {
        std::perror("bare_receive_linux: socket");
        return 1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &LinuxDiscoveryReceiveBufferBytes, sizeof LinuxDiscoveryReceiveBufferBytes))
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &LinuxDiscoveryReceiveBufferBytes, sizeof LinuxDiscoveryReceiveBufferBytes);

    // From the local address: a bound socket would not receive broadcasts.
    sockaddr_in broadcast = any;
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const double sent = WallClockSeconds();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec data = {const_cast<uint8_t*>(DiscoveryRequest), sizeof DiscoveryRequest};
    msghdr message = {};
    message.msg_name = &broadcast;
    message.msg_namelen = sizeof broadcast;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo from = {};
    from.ipi_spec_dst = local;
    std::memcpy(CMSG_DATA(header), &from, sizeof from);
    if (sendmsg(fd, &message, 0) != sizeof DiscoveryRequest) {
        std::perror("bare_receive_linux: send");
        return 1;
    }

    double first = 0, last = 0;
    int count = 0;
    for (;;) {
        const double now = WallClockSeconds();
        if ((now - sent) * 1000 >= maxMs || (count > 0 && (now - last) * 1000 >= idleMs))
            break;
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0)
            continue;
        unsigned char buffer[256];
        sockaddr_in source = {};
        socklen_t length = sizeof source;
        if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length) < 0 ||
            source.sin_addr.s_addr == local.s_addr)
            continue;
        last = WallClockSeconds();
        if (count++ == 0)
            first = last;
    }
    std::printf("{\"sent\":%.6f,\"first\":%.6f,\"last\":%.6f,\"count\":%d}\n", sent, first, last, count);
    close(fd);
    return 0;
}
