// The verification of apply's reboots: while the devices are still being
// written, and after, the discovery is repeated every half second or so,
// so that each rebooted device is seen to go away and come back; once it is
// back, its settings are read back.
#pragma once

#include "engine/DeviceWork.h"
#include "engine/DeviceSearch.h"
#include "engine/Verification.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <vector>

// A device that answered its reboot, and what its plan row asks.
struct RebootedDevice {
    std::size_t row;  // its plan row
    uint64_t mac;     // MacKey form
    SettingsChange planned;
    uint32_t ipBefore = 0;  // where it answered before its write
};

struct WatchedRestart {
    VerifiedRow row;
    std::optional<NetworkConfig> readBack;
};

class RestartWatch {
public:
    using Settled = std::function<void(const RebootedDevice&, const WatchedRestart&)>;

    RestartWatch(const DeviceWork& work, unsigned verifyWaitMs, DeviceSearch& search, Settled onSettled);

    // A device whose reboot was just answered; from any thread.
    void Add(const RebootedDevice& device);

    // Watches until `writing` says the writes are over and every device
    // added is settled, or `verifyWaitMs` after the writes ended. The work's
    // stop ends the watch: the devices not settled then get no outcome.
    void Run(const std::function<bool()>& writing);

private:
    struct Watched;

    void Round(int roundMs, std::vector<Watched>& watched);
    void ReadBack(std::vector<Watched>& watched);
    BindingRequest BindingOf(const DeviceInfo& answer) const;

    const DeviceWork& m_work;
    unsigned m_verifyWaitMs;
    DeviceSearch& m_search;
    Settled m_onSettled;
    std::mutex m_mutex;
    std::vector<RebootedDevice> m_added;  // waiting for the next round
    // Every MAC address heard from each address since the watch began.
    std::map<uint32_t, std::set<uint64_t>> m_heard;
};
