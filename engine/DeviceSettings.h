// The settings exchanges of one device as `set`, `reboot` and `apply` run
// them: the read, the write with its reboot, and the reboot alone, each
// classified into the exit status and the sentence a user is told.
#pragma once

#include "engine/Failure.h"
#include "engine/JsonExchange.h"
#include "config/SettingsSequence.h"
#include "discovery/DiscoveryProtocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Sends "config.get" to the device at `ipAddress`; nothing when `read` holds
// readable settings, else NoAnswer or NotSettings with a sentence, or why
// the exchange's path did not let the request go (status 8, Interrupted).
std::optional<Failure> ReadDeviceSettings(const JsonExchange& exchange, uint32_t ipAddress, SettingsRead& read);

// The requests of a write, in the order they go out.
enum class WriteStep { Settings, Reboot };
// Told right before each request of a write goes out, so that what the
// device was sent is known even if the process must end while it waits.
using WriteSending = std::function<void(WriteStep)>;

// Sends "config.set" with `config`, then "reboot" when `reboot` is true and
// the device did not refuse; nothing when every step was answered, else
// Refused, NoAnswer or NotSettings with a sentence (which says whether the
// reboot went out all the same), or why the exchange's path stopped a
// request (which says whether the settings had gone out before).
std::optional<Failure> WriteDeviceSettings(const JsonExchange& exchange, uint32_t ipAddress,
                                           const NetworkConfig& config, bool reboot,
                                           const WriteSending& sending = {});

// Sends "reboot" alone; nothing when the device answered, else NoAnswer with
// a sentence, or why the exchange's path stopped it.
std::optional<Failure> RebootDevice(const JsonExchange& exchange, uint32_t ipAddress);

// What a device that was sent its settings but no reboot is told of in a
// report: "Settings written; no reboot was sent: ..."
extern const char* const WrittenNotRebootedText;

// "The device 10.1.2.3 has version 2.15, too old for its settings to be
// configured (from 0x20016 on)."
std::string TooOldText(const DeviceInfo& device);

// "Settings written to 10.1.2.3; it reboots." (or "; not rebooted.")
std::string SettingsWrittenText(uint32_t ipAddress, bool rebooted);
