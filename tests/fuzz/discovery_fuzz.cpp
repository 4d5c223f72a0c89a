// Checks and decodes arbitrary datagrams as a discovery port does. The input
// is copied to a buffer of exactly its size, so AddressSanitizer reports any
// read past the received bytes; the decoder's verdict and the record's
// invariants are checked against the datagram itself.
#include "discovery/DiscoveryProtocol.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool FrameIsValid(const std::vector<uint8_t>& d)
{
    if (d.size() < 4 || d[0] != 0xFE || d[1] < 4 || d[2] != 2 || d[1] > d.size())
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < d[1]; ++i)
        sum += d[i];
    return sum % 256 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;  // a discovery port never receives more
    const std::vector<uint8_t> datagram(data, data + size);
    DeviceInfo info;
    const ReplyDecoding result =
        DecodeDiscoveryReply(datagram.data(), static_cast<int>(size), 0x01020304, 0x05060708, info);

    Require((result != ReplyDecoding::Dropped) == FrameIsValid(datagram));
    if (result == ReplyDecoding::Dropped)
        return 0;
    const int length = datagram[1];
    Require(info.ipAddress == 0x01020304 && info.localAddress == 0x05060708);
    Require((result == ReplyDecoding::Accepted) == (length >= 16));
    Require(std::memchr(info.description, 0, sizeof info.description) != nullptr);
    Require(length >= 84 || info.description[0] == 0);
    Require(length >= 20 || info.version == 0);
    return 0;
}
