// The address ranges of --target and --targets-file, and the addresses the
// unicast sweep asks from them: an address, a CIDR block (10.20.0.0/22) or a
// range (10.20.0.10-10.20.0.99). A block's network and broadcast addresses,
// 0.0.0.0, loopback (127.0.0.0/8), multicast (224.0.0.0/4) and
// 255.255.255.255 are never asked: a request there is no unicast to a device.
// Portable; addresses in host order inside, network order where they leave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TargetRange {
    uint32_t first = 0;  // host order, first <= last
    uint32_t last = 0;
    bool block = false;  // a CIDR block of at most 30 bits of prefix: its ends are skipped
};

// The most addresses one run asks, without and with --allow-large: a sweep
// larger than a few thousand addresses takes minutes at the default rate and
// is what intrusion alarms look for.
constexpr uint64_t TargetLimit = 4096;
constexpr uint64_t LargeTargetLimit = 65536;

// One range as the user writes it; nothing for any other text, and `error`
// then says why in one sentence.
std::optional<TargetRange> ParseTargetRange(const std::string& text, std::string& error);

// The ranges of a targets file's text: one range a line; blank lines and
// everything from a # on are left out. Nothing when a line is no range, and
// `error` names the line.
std::optional<std::vector<TargetRange>> ParseTargetsText(const std::string& text, std::string& error);

// How many distinct addresses `ranges` ask, skipped ones left out.
uint64_t AskedCount(const std::vector<TargetRange>& ranges);

// The addresses `ranges` ask, each once, skipped ones left out, in network
// order and in the order they are asked: spread over all of them, so that
// requests that follow each other go to addresses far apart, not to one
// subnet address after address. Only for counts within the limits.
std::vector<uint32_t> SpreadOrder(const std::vector<TargetRange>& ranges);

// The refusal of a sweep over more than `limit` addresses, or nothing.
std::optional<std::string> TargetLimitError(uint64_t asked, bool allowLarge);
