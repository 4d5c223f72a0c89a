/*
 * Keeps one record per MAC address across discovery rounds: Heard marks the devices that answer,
 * and EndRound, called after a round's answers, counts the misses and clears the marks.
 */
#include "engine/Presence.h"

bool Presence::Heard(uint64_t mac)
{
    Device& device = m_devices[mac];
    device.heard = true;
    device.missed = 0;
    const bool appears = !device.present;
    device.present = true;
    return appears;
}

std::vector<uint64_t> Presence::EndRound()
{
    std::vector<uint64_t> gone;
    for (auto& [mac, device] : m_devices) {
        // Only a present, silent device is counted: with m_missesToGo 3, its third silent round
        // reports it, and later ones don't.
        if (!device.heard && device.present && ++device.missed >= m_missesToGo) {
            device.present = false;
            gone.push_back(mac);
        }
        device.heard = false;
    }
    return gone;
}
