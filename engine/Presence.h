// Which devices are present while the discovery is repeated: devices answer
// only a request, so a device that was unplugged is known only by the
// answers it no longer gives. A device is gone once it has missed
// `missesToGo` repeated requests in a row, and back when it answers again.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class Presence {
public:
    explicit Presence(unsigned missesToGo) : m_missesToGo(missesToGo) {}

    // A device (by MacKey) answered in the round under way: true when it
    // appears with it (first seen, or back after it was gone).
    bool Heard(uint64_t mac);

    // The round has ended: the devices that are gone with it.
    std::vector<uint64_t> EndRound();

private:
    struct Device {
        unsigned missed = 0;   // rounds in a row without an answer
        bool present = false;
        bool heard = false;    // in the round under way
    };

    unsigned m_missesToGo;
    std::map<uint64_t, Device> m_devices;
};
