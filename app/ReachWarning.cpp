/*
 * Words the verdict of DeviceReach on one device as a yes/no question. A direct device gives an
 * empty string, which the dialog takes as leave to go on. Otherwise the text is a sentence about
 * the shared address, one about the foreign subnet, or both, followed by the question.
 */
#include "app/ReachWarning.h"

#include "discovery/DeviceRecordText.h"
#include "discovery/DeviceTable.h"
#include "discovery/Ipv4Address.h"

#include <vector>

namespace {

std::string SharedSentences(const std::vector<uint64_t>& sharingMacs)
{
    return " shares its address with " + MacListAscii(sharingMacs) +
           ". Its settings may be read from and written to another device.";
}

// What follows "is" for a foreign device, up to the advice.
std::string ForeignSentences(const DeviceInfo& device, const LocalNetwork* heardBy)
{
    // Starts with a space because it follows "of" in both variants below.
    const std::string local = " the local address " + DottedText(device.localAddress) + " that heard it";
    // Without a netmask for the local address nothing says the device is in
    // its subnet; the advice is the same.
    const std::string where = heardBy ? "outside the subnet " + SubnetText(heardBy->Subnet()) + " of" + local
                                      : "not known to be inside the subnet of" + local;
    return where +
           "; it may not be reachable, or another device with this address may be reached instead. "
           "Give this computer an address in the device's subnet, then search again.";
}

}  // namespace

std::wstring ReachWarningText(const DeviceInfo& device, const DeviceReach& reach)
{
    const ReachVerdict verdict = reach.Of(device);
    if (verdict.reach == Reach::Direct)
        return L"";
    const std::string subject = DeviceWithMacText(device.ipAddress, MacKey(device.macAddress));
    std::string text;
    // Tested apart from the foreign case, since a device can be both.
    if (!verdict.sharingMacs.empty())
        text = subject + SharedSentences(verdict.sharingMacs);
    // After a first sentence the subject is already named, so this one goes on with "It is also".
    if (verdict.reach == Reach::Foreign)
        text += (text.empty() ? subject + " is " : " It is also ") + ForeignSentences(device, reach.NetworkOf(device));
    text += "\n\nGo on?";
    // Widened char by char, which is right only while every part is ASCII.
    return std::wstring(text.begin(), text.end());
}
