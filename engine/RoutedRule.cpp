/*
 * Decides from lists of MAC addresses whether a routed device may be written. RoutedRunRefusal
 * judges the answers of the whole run, and RoutedRecheckRefusal those to one more request.
 * RoutedChangeCheck packs the second into a function that asks anew at each call, so its verdict
 * is as fresh as the moment it is called.
 */
#include "engine/RoutedRule.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/Ipv4Address.h"
#include "engine/ValueText.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// "00-1A-2B-3C-4D-5E", or for 0 the device that did not give one.
std::string MacText(uint64_t mac) { return mac == 0 ? "a device that did not give its MAC address" : MacKeyAscii(mac); }

// Repeats are dropped by their text and the first order is kept: 0, A, 0 names the device without
// a MAC address once, then A.
std::string MacsText(const std::vector<uint64_t>& macs)
{
    std::vector<std::string> texts;
    for (const uint64_t mac : macs) {
        if (std::find(texts.begin(), texts.end(), MacText(mac)) == texts.end())
            texts.push_back(MacText(mac));
    }
    return SentenceList(texts);
}

}  // namespace

std::optional<Failure> RoutedRunRefusal(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& sharingMacs)
{
    if (mac != 0 && sharingMacs.empty())
        return std::nullopt;
    std::vector<uint64_t> macs{mac};
    macs.insert(macs.end(), sharingMacs.begin(), sharingMacs.end());
    // With no others sharing, the first test can only have failed because `mac` is 0. A 0 with
    // others beside it goes to the second message, which names them all.
    if (sharingMacs.empty())
        return Failure{ExitStatus::NotSafelyReached,
                       "The device behind a router at " + DottedText(ipAddress) +
                           " did not give its MAC address, so nothing tells it is the one meant. Nothing was sent."};
    return Failure{ExitStatus::NotSafelyReached,
                   "Behind a router, " + MacsText(macs) + " answered from " + DottedText(ipAddress) +
                       " in this run: the router reaches only one of them, and which one can change. Commission "
                       "them from their own segment. Nothing was sent."};
}

std::optional<Failure> RoutedRecheckRefusal(uint32_t ipAddress, uint64_t mac, const std::vector<uint64_t>& answered)
{
    // std::all_of is true for an empty list, so silence has to be ruled out first. The same device
    // answering twice still counts as alone, while one answer from another MAC address, or without
    // one, refuses.
    const bool alone = !answered.empty() &&
                       std::all_of(answered.begin(), answered.end(), [&](uint64_t heard) { return heard == mac; });
    if (alone)
        return std::nullopt;
    const std::string what = answered.empty() ? "nothing answered" : MacsText(answered) + " answered";
    return Failure{ExitStatus::NotSafelyReached,
                   "Asked once more right before the change, " + DottedText(ipAddress) + " (behind a router): " +
                       what + " within " + SecondsText(RoutedRecheckMs) + " s, not " + MacKeyAscii(mac) +
                       " alone. Nothing more was sent to it."};
}

std::function<std::optional<Failure>()> RoutedChangeCheck(uint32_t ipAddress, uint64_t mac,
                                                          std::function<std::vector<uint64_t>()> askAgain)
{
    return [ipAddress, mac, askAgain = std::move(askAgain)] {
        // Without an `askAgain` the list is empty, which is refused as if nothing had answered.
        // All values are captured by copy or move, so the check may outlive this call.
        return RoutedRecheckRefusal(ipAddress, mac, askAgain ? askAgain() : std::vector<uint64_t>());
    };
}
