// The simulated devices at run time: their discovery sockets, their TCP
// servers, and what a reboot changes. Everything runs on one EventLoop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CommandLine.h"
#include "DeviceProfile.h"
#include "EventLoop.h"
#include "Fd.h"
#include "RecordFormat.h"
#include "Recorder.h"
#include "TcpConnection.h"

namespace devsim {

class Simulator {
public:
    Simulator(const Options& options, std::vector<DeviceProfile> profiles, Recorder& recorder, EventLoop& loop);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds every socket; on failure nothing is left watched.
    bool Start(std::string& error);

private:
    struct Sockets {
        Fd udp;
        Fd rpc;   // JSON-RPC listener, unless TCP is off
        Fd http;  // web listener, unless TCP or the web port is off
    };

    struct Device {
        DeviceProfile profile;
        uint32_t ip = 0;  // the address in use, changed by a restart
        std::vector<uint8_t> reply;
        NetworkSettings current;
        std::optional<NetworkSettings> pending;
        bool restartScheduled = false;  // from the reboot request until the device is back
        bool away = false;  // restarting: no socket, for down-ms
        bool down = false;  // gone for good at its restart (no-return)
        Sockets sockets;
        std::vector<uint64_t> watches;
    };

    bool OpenSockets(uint32_t ip, Sockets& sockets, std::string& error) const;
    void WatchDevice(size_t index);
    void UnwatchDevice(size_t index);

    void ReceiveDatagrams(int fd);
    void AnswerRequest(Endpoint requester, uint32_t destination);
    void SendReply(size_t index, Endpoint requester);

    void Accept(size_t index, int listener, TcpConnection::Protocol protocol);
    TcpAnswer OnRpcRequest(size_t index, Endpoint peer, const std::string& request);
    TcpAnswer OnHttpRequest(size_t index, const std::string& request);
    void Restart(size_t index);
    void GoAway(size_t index);
    void ComeBack(size_t index);
    void GoDown(size_t index);
    std::string MoveDevice(size_t index, uint32_t newIp, const NetworkSettings& settings);

    Options m_options;
    Recorder& m_recorder;
    EventLoop& m_loop;
    std::vector<Device> m_devices;
    std::unordered_map<uint32_t, size_t> m_deviceByIp;
    std::unordered_set<uint32_t> m_retiredAddresses;  // left behind by devices that moved or went down
    Fd m_wildcard;
    uint64_t m_wildcardWatch = 0;
    std::unordered_map<uint64_t, std::unique_ptr<TcpConnection>> m_connections;
    uint64_t m_nextConnection = 1;
};

}  // namespace devsim
