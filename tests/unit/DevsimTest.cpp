// Tests of the device simulator's pure parts, and a cross-check of its
// discovery answers against the program's own decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryProtocol.h"
#include "tools/devsim/CommandLine.h"
#include "tools/devsim/DeviceProfile.h"
#include "tools/devsim/HttpPage.h"
#include "tools/devsim/JsonEndFinder.h"
#include "tools/devsim/MiniJson.h"
#include "tools/devsim/RecordFormat.h"
#include "tools/devsim/ReplyEncoder.h"
#include "tools/devsim/RestartSettings.h"
#include "tools/devsim/RpcAnswer.h"
#include "tools/devsim/RpcHandler.h"
#include "tools/devsim/ValueText.h"

namespace {

using devsim::DeviceProfile;
using Bytes = std::vector<uint8_t>;

// EXPECT is used because gtest's ASSERT macros need a function that returns void. After a failed
// parse the test therefore goes on with whatever the profile then holds.
DeviceProfile Parse(const std::string& text)
{
    DeviceProfile profile;
    std::string error;
    EXPECT_TRUE(devsim::ParseDeviceProfile(text, profile, error)) << text << ": " << error;
    return profile;
}

// Runs the whole path from text to datagram. The parser insists on ip=, so each text carries one
// although the frame has no field for it; it shows only through the default MAC address.
Bytes Encode(const std::string& profileText)
{
    const DeviceProfile profile = Parse(profileText);
    return devsim::EncodeDiscoveryReply(profile.fields, profile.shape);
}

// The 0u makes the addition run in unsigned, so the sum is not cut to a byte and callers take it
// modulo 256 themselves. The count must not exceed the size.
unsigned SumOf(const Bytes& bytes, size_t count) { return std::accumulate(bytes.begin(), bytes.begin() + count, 0u); }

// ---- the discovery answer ----

TEST(DevsimEncoder, TwentyByteAnswerMatchesHandWrittenBytes)
{
    // Start, length, command, format, serial, then aux and MAC in the order written, and the
    // version with its lowest byte first: 0x20016 becomes 16 00 02 00. The bytes before the last
    // add up to 0x347, and 0xB9 brings that to 0x400, which is 0 modulo 256.
    const Bytes expected = {0xFE, 0x14, 0x02, 0x01, 0x07, 0x78, 0x56, 0x34, 0x12, 0x00,
                            0x11, 0x22, 0x33, 0x44, 0x55, 0x16, 0x00, 0x02, 0x00, 0xB9};
    EXPECT_EQ(Encode("ip=10.77.1.2 format=1 serial=7 aux=78563412 mac=00-11-22-33-44-55 version=0x20016 length=20"),
              expected);
}

TEST(DevsimEncoder, FullAnswerLaysOutEveryField)
{
    // 0xFE + 0x54 + 0x02 = 0x154; with "A" (0x41) in the description the
    // sum before the checksum is 0x195, so the checksum is 0x6B.
    const Bytes frame = Encode("ip=10.77.1.2 format=0 serial=0 aux=00000000 mac=00-00-00-00-00-00 version=0 desc=A");
    ASSERT_EQ(frame.size(), 84u);
    // Offsets: format 3, serial 4, aux 5 to 8, MAC 9 to 14, version 15 to 18, description 19 to
    // 82, checksum 83. Zero fields leave just the bytes set below.
    Bytes expected(84, 0);
    expected[0] = 0xFE;
    expected[1] = 0x54;
    expected[2] = 0x02;
    expected[19] = 'A';
    expected[83] = 0x6B;
    EXPECT_EQ(frame, expected);

    const Bytes fields = Encode("ip=10.77.1.2 format=2 serial=42 aux=a1b2c3d4 mac=00-1A-2B-3C-4D-5E "
                                "version=0x12345678 desc=Pump%201%C0");
    EXPECT_EQ(Bytes(fields.begin() + 3, fields.begin() + 19),
              (Bytes{0x02, 42, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x78, 0x56, 0x34, 0x12}));
    // The escapes become single bytes, %C0 included although it is not ASCII, and the zero after
    // it shows that the rest of the description is padded.
    EXPECT_EQ(Bytes(fields.begin() + 19, fields.begin() + 27), (Bytes{'P', 'u', 'm', 'p', ' ', '1', 0xC0, 0}));
    EXPECT_EQ(SumOf(fields, 84) % 256, 0u);
}

TEST(DevsimEncoder, ShortestAnswerIsFourBytes)
{
    // Start, length and command sum to 0xFE + 0x04 + 0x02 = 0x104, so the checksum is 0xFC. With
    // any fewer bytes one of the four would be missing.
    EXPECT_EQ(Encode("ip=10.77.1.2 length=4"), (Bytes{0xFE, 0x04, 0x02, 0xFC}));
}

TEST(DevsimEncoder, EveryLengthSumsToZeroAndCutsTheFullLayout)
{
    // Fills the description to its last byte, so that a frame cut or shifted anywhere in offsets
    // 19 to 82 shows up.
    const std::string longText(64, 'x');
    const DeviceProfile profile = Parse("ip=10.77.1.2 serial=200 aux=ffeeddcc mac=F0-E1-D2-C3-B4-A5 version=0xfedcba98 "
                                  "fill=0102030405 desc=" + longText);
    // The uncut layout serves as the reference. Its length byte belongs to the full frame, which
    // is why offset 1 is checked on its own and skipped in the loop.
    const auto full = devsim::LayOutFullReply(profile.fields, 0xFE, 2);
    for (int length = 4; length <= 255; ++length) {
        devsim::FrameShape shape = profile.shape;
        shape.length = length;
        const Bytes frame = devsim::EncodeDiscoveryReply(profile.fields, shape);
        // Must hold before the loops index the frame by length.
        ASSERT_EQ(frame.size(), static_cast<size_t>(length));
        EXPECT_EQ(SumOf(frame, frame.size()) % 256, 0u) << "length " << length;
        EXPECT_EQ(frame[1], length);
        // The last byte is the checksum and differs from the full layout, and from offset 83 on
        // the fill begins. For length 20 this compares offsets 0 to 18, for length 200 offsets 0
        // to 82.
        for (int i = 0; i < std::min(length - 1, 83); ++i) {
            if (i != 1) {
                EXPECT_EQ(frame[i], full[i]) << "length " << length << " offset " << i;
            }
        }
        for (int i = 83; i < length - 1; ++i) {
            // The five fill bytes 01 to 05 land at offsets 83 to 87, which is i - 82; after them
            // come zeros. In a frame of 90 bytes offset 88 is zero and 89 is the checksum. Up to
            // length 84 this loop does not run.
            const uint8_t filler = i - 83 < 5 ? static_cast<uint8_t>(i - 82) : 0;
            EXPECT_EQ(frame[i], filler) << "length " << length << " offset " << i;
        }
    }
}

TEST(DevsimEncoder, MalformingKeysChangeOnlyWhatTheyName)
{
    const Bytes good = Encode("ip=10.77.1.2 length=20");

    const Bytes badSum = Encode("ip=10.77.1.2 length=20 badsum=1");
    // The checksum is one too high and the other 19 bytes are untouched, so a decoder can reject
    // the frame for its sum alone.
    EXPECT_EQ(SumOf(badSum, 20) % 256, 1u);
    EXPECT_TRUE(std::equal(good.begin(), good.begin() + 19, badSum.begin()));

    const Bytes extra = Encode("ip=10.77.1.2 length=20 extra=deadbeef");
    ASSERT_EQ(extra.size(), 24u);
    // The extra bytes follow the finished frame: neither the length byte nor the checksum takes
    // them in.
    EXPECT_TRUE(std::equal(good.begin(), good.end(), extra.begin()));
    EXPECT_EQ(Bytes(extra.begin() + 20, extra.end()), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

    // The checksum is worked out after these bytes are set, so it still comes out right and the
    // frame is wrong only in its start and command.
    const Bytes wrongStart = Encode("ip=10.77.1.2 length=20 start=0xFF command=3");
    EXPECT_EQ(wrongStart[0], 0xFF);
    EXPECT_EQ(wrongStart[2], 3);
    EXPECT_EQ(SumOf(wrongStart, 20) % 256, 0u);

    // Only the byte that states the length changes, while the frame keeps its 20 bytes and a
    // matching checksum. The length key, by contrast, changes both.
    const Bytes lyingLength = Encode("ip=10.77.1.2 length=20 lenbyte=84");
    ASSERT_EQ(lyingLength.size(), 20u);
    EXPECT_EQ(lyingLength[1], 84);
    EXPECT_EQ(SumOf(lyingLength, 20) % 256, 0u);
}

// ---- cross-check with the program's decoder ----

struct DecodeCase {
    std::string profile;
    // The decoder's verdict only. The field values expected are worked out in the loop from the
    // profile and its length.
    ReplyDecoding expected;
};

TEST(DevsimEncoder, ProgramDecoderReadsWhatDevsimEncodes)
{
    // The lengths sit on the edges of fields. The MAC address ends at offset 14, so 16 is the
    // shortest length that holds it before the checksum; at 15 the checksum takes offset 14 and
    // the reply counts as having no MAC address. Likewise 19 cuts the version and 83 cuts the
    // description. The start, command and lenbyte cases have a correct checksum, so they are
    // dropped for the named byte itself.
    const DecodeCase cases[] = {
        {"ip=10.77.1.2 format=1 serial=7 aux=78563412 mac=00-11-22-33-44-55 version=0x20016 length=20",
         ReplyDecoding::Accepted},
        {"ip=10.77.1.2 format=3 serial=255 aux=01020304 mac=00-1A-2B-3C-4D-5E version=0xffffffff desc=Pump%201",
         ReplyDecoding::Accepted},
        {"ip=10.77.1.2 desc=" + std::string(64, 'z'), ReplyDecoding::Accepted},
        {"ip=10.77.1.2 desc=%C0%FFx length=83", ReplyDecoding::Accepted},
        {"ip=10.77.1.2 desc=abc length=100 fill=0102 extra=ffff", ReplyDecoding::Accepted},
        {"ip=10.77.1.2 length=19 version=0x20016", ReplyDecoding::Accepted},
        {"ip=10.77.1.2 length=16", ReplyDecoding::Accepted},
        {"ip=10.77.1.2 length=15", ReplyDecoding::AcceptedWithoutMac},
        {"ip=10.77.1.2 length=10 aux=11223344", ReplyDecoding::AcceptedWithoutMac},
        {"ip=10.77.1.2 length=5", ReplyDecoding::AcceptedWithoutMac},
        {"ip=10.77.1.2 length=4", ReplyDecoding::AcceptedWithoutMac},
        {"ip=10.77.1.2 badsum=1", ReplyDecoding::Dropped},
        {"ip=10.77.1.2 start=0xFF", ReplyDecoding::Dropped},
        {"ip=10.77.1.2 command=3", ReplyDecoding::Dropped},
        {"ip=10.77.1.2 lenbyte=3", ReplyDecoding::Dropped},
    };
    const uint32_t source = 0x02014D0A;  // any two addresses; passed through unchanged
    const uint32_t local = 0x01014D0A;
    for (const DecodeCase& test : cases) {
        SCOPED_TRACE(test.profile);
        const DeviceProfile profile = Parse(test.profile);
        const Bytes datagram = devsim::EncodeDiscoveryReply(profile.fields, profile.shape);
        DeviceInfo info;
        // Filled with a pattern so that a field the decoder leaves unwritten shows up as 0xAA
        // bytes and not as an accidental zero.
        std::memset(&info, 0xAA, sizeof info);
        const ReplyDecoding result =
            DecodeDiscoveryReply(datagram.data(), static_cast<int>(datagram.size()), source, local, info);
        ASSERT_EQ(static_cast<int>(result), static_cast<int>(test.expected));
        // For a dropped reply nothing is expected of info, so its fields are not compared.
        if (result == ReplyDecoding::Dropped) continue;

        // A field is carried when it lies wholly before the checksum.
        const int length = profile.shape.length;
        const auto& f = profile.fields;
        EXPECT_EQ(info.ipAddress, source);
        EXPECT_EQ(info.localAddress, local);
        // Each condition is length > offset + size, because one more byte is needed for the
        // checksum. At length 5 the format at offset 3 fits and offset 4 is the checksum, so the
        // serial number reads as 0.
        EXPECT_EQ(info.versionFormat, length > 3 + 1 ? f.versionFormat : 0);
        EXPECT_EQ(info.serialNumber, length > 4 + 1 ? f.serialNumber : 0);
        uint32_t aux = 0;
        if (length > 5 + 4) std::memcpy(&aux, f.aux.data(), 4);
        EXPECT_EQ(info.auxData, aux);
        // Compared only when carried: for shorter replies the result code already says that there
        // is no MAC address.
        if (length > 9 + 6) {
            EXPECT_EQ(0, std::memcmp(info.macAddress, f.mac.data(), 6));
        }
        EXPECT_EQ(info.version, length > 15 + 4 ? f.version : 0u);
        std::string description;
        // The field holds 64 bytes on the wire, but the decoded text keeps at most 63 and ends
        // with a zero. The description of 64 z therefore reads back as 63. A field cut short by
        // the length reads as empty, not as its first part.
        if (length > 19 + 64) description = f.description.substr(0, 63);
        EXPECT_EQ(std::string(info.description), description);
    }
}

// ---- device descriptions ----

struct ProfileCase {
    const char* text;
    // Only a piece of the message, mostly the name of the key at fault, so the wording can change
    // as long as the user still sees which key it was.
    const char* errorPart;  // nullptr: must parse
};

TEST(DevsimProfile, AcceptsAndRejects)
{
    // The accepted and refused values mark the edges: length 4 to 255, serial up to 255, aux
    // exactly eight hex digits, delays up to 600000. Numbers may be decimal or 0x hex. An empty
    // value is an error for a number or an address but fine for desc and reboot-raw, where zero
    // bytes have a meaning.
    const ProfileCase cases[] = {
        {"ip=10.77.1.2", nullptr},
        {"  ip=10.77.1.2\tserial=42   format=1 ", nullptr},
        {"ip=10.77.1.2 version=131094 aux=A1b2C3d4 mac=00:1a:2b:3c:4d:5e desc=", nullptr},
        {"ip=10.77.1.2 length=4 delay=250 repeat=0 broadcast=1 silent=0 badsum=1 start=254 command=0x02", nullptr},
        {"ip=10.77.1.2 ipmode=1 address=192.168.1.20 netmask=255.255.0.0 gateway=192.168.1.1", nullptr},
        {"ip=10.77.1.2 answer=quoted get-extra=1 get-missing=inet_netmask,inet_gateway set-error=1", nullptr},
        {"ip=10.77.1.2 get-raw=%7B%22x%22%3A1%7D tcp-fault=flood reboot-ms=0", nullptr},
        {"ip=10.77.1.2 rpc-delay=600000 no-return=0", nullptr},
        {"ip=10.77.1.2 rpc-delay=0 no-return=1", nullptr},
        {"ip=10.77.1.2 reboot-error=1 reboot-raw=%7B%22x%22%3A1%7D down-ms=600000 restart-keep=1", nullptr},
        {"ip=10.77.1.2 reboot-error=0 reboot-raw= down-ms=0 restart-keep=0", nullptr},
        {"ip=10.77.1.2 down-ms=0x258 restart-netmask=255.255.0.0 restart-gateway=10.77.1.254", nullptr},
        {"serial=42", "missing ip"},
        {"", "missing ip"},
        {"ip=10.77.1.256", "ip"},
        {"ip=10.77.1", "ip"},
        {"ip=10.77.1.2.3", "ip"},
        {"ip=10.77.1.2 length=3", "length"},
        {"ip=10.77.1.2 length=256", "length"},
        {"ip=10.77.1.2 serial=256", "serial"},
        {"ip=10.77.1.2 serial=-1", "serial"},
        {"ip=10.77.1.2 aux=7856341", "aux"},
        {"ip=10.77.1.2 aux=785634121", "aux"},
        {"ip=10.77.1.2 mac=00-11-22-33-44", "mac"},
        {"ip=10.77.1.2 mac=00-11-22-33-44-5G", "mac"},
        {"ip=10.77.1.2 version=0x100000000", "version"},
        {"ip=10.77.1.2 version=12abc", "version"},
        {"ip=10.77.1.2 desc=%4", "desc"},
        {"ip=10.77.1.2 desc=%ZZ", "desc"},
        {"ip=10.77.1.2 extra=abc", "extra"},
        {"ip=10.77.1.2 silent", "key=value"},
        {"ip=10.77.1.2 silent=yes", "silent"},
        {"ip=10.77.1.2 bogus=1", "unknown key"},
        {"ip=10.77.1.2 tcp-fault=explode", "tcp-fault"},
        {"ip=10.77.1.2 rpc-delay=600001", "rpc-delay"},
        {"ip=10.77.1.2 rpc-delay=-1", "rpc-delay"},
        {"ip=10.77.1.2 rpc-delay=", "rpc-delay"},
        {"ip=10.77.1.2 rpc-delay=1s", "rpc-delay"},
        {"ip=10.77.1.2 no-return=2", "no-return"},
        {"ip=10.77.1.2 no-return=yes", "no-return"},
        {"ip=10.77.1.2 reboot-error=2", "reboot-error"},
        {"ip=10.77.1.2 reboot-error=", "reboot-error"},
        {"ip=10.77.1.2 reboot-raw=%4", "reboot-raw"},
        {"ip=10.77.1.2 reboot-raw=ok%ZZ", "reboot-raw"},
        {"ip=10.77.1.2 down-ms=600001", "down-ms"},
        {"ip=10.77.1.2 down-ms=-1", "down-ms"},
        {"ip=10.77.1.2 down-ms=", "down-ms"},
        {"ip=10.77.1.2 down-ms=1s", "down-ms"},
        {"ip=10.77.1.2 restart-keep=yes", "restart-keep"},
        {"ip=10.77.1.2 restart-keep=2", "restart-keep"},
        {"ip=10.77.1.2 restart-netmask=255.255.0", "restart-netmask"},
        {"ip=10.77.1.2 restart-netmask=", "restart-netmask"},
        {"ip=10.77.1.2 restart-gateway=10.77.1.256", "restart-gateway"},
        {"ip=10.77.1.2 restart-gateway=gateway", "restart-gateway"},
        {"ip=10.77.1.2 answer=words", "answer"},
        {"ip=10.77.1.2 ipmode=2", "ipmode"},
        {"ip=10.77.1.2 address=1.2.3", "address"},
    };
    for (const ProfileCase& test : cases) {
        SCOPED_TRACE(test.text);
        // New for each case, so that no value from an earlier text can stand in for one the parser
        // failed to set.
        DeviceProfile profile;
        std::string error;
        const bool ok = devsim::ParseDeviceProfile(test.text, profile, error);
        if (!test.errorPart) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            // A refusal must also explain itself: an empty error text would fail here.
            EXPECT_NE(error.find(test.errorPart), std::string::npos) << error;
        }
    }
}

TEST(DevsimProfile, DescriptionMayFillAllSixtyFourBytesButNoMore)
{
    std::string error;
    DeviceProfile profile;
    EXPECT_TRUE(devsim::ParseDeviceProfile("ip=10.77.1.2 desc=" + std::string(64, 'd'), profile, error));
    EXPECT_EQ(profile.fields.description.size(), 64u);
    // The limit counts decoded bytes: 63 letters and %20 are 66 characters of text but 64 bytes.
    // The profile is reused, so the next check also shows that the description is replaced and not
    // added to.
    EXPECT_TRUE(devsim::ParseDeviceProfile("ip=10.77.1.2 desc=" + std::string(63, 'd') + "%20", profile, error));
    EXPECT_EQ(profile.fields.description, std::string(63, 'd') + " ");
    EXPECT_FALSE(devsim::ParseDeviceProfile("ip=10.77.1.2 desc=" + std::string(65, 'd'), profile, error));
}

TEST(DevsimProfile, DefaultsDependOnTheAddress)
{
    const DeviceProfile profile = Parse("ip=10.77.1.2");
    // The address is kept with its first octet highest: 10, 77, 1, 2 are 0x0A, 0x4D, 0x01, 0x02.
    EXPECT_EQ(profile.ip, 0x0A4D0102u);
    // Two fixed bytes and then the four octets of the address, so devices given different
    // addresses get different MAC addresses by default. The 0x02 in the first byte is the bit that
    // marks a locally administered address.
    EXPECT_EQ(profile.fields.mac, (std::array<uint8_t, 6>{0x02, 0x00, 10, 77, 1, 2}));
    EXPECT_EQ(profile.fields.versionFormat, 1);
    EXPECT_EQ(profile.fields.version, 0x20016u);
    EXPECT_EQ(profile.fields.description, "");
    // The full frame: 83 bytes of header and fields, and the checksum.
    EXPECT_EQ(profile.shape.length, 84);
    EXPECT_EQ(profile.discovery.repeat, 1);
    EXPECT_EQ(profile.settings.ipMode, 0);
    EXPECT_EQ(profile.settings.address, "10.77.1.2");
    EXPECT_EQ(profile.settings.netmask, "255.255.255.0");
    EXPECT_EQ(profile.settings.gateway, "10.77.1.1");
    EXPECT_EQ(profile.rpc.fault, devsim::TcpFault::None);
    EXPECT_EQ(profile.rpc.answerDelayMs, 0);
    EXPECT_FALSE(profile.rpc.noReturn);
    EXPECT_FALSE(profile.rpc.refuseReboot);
    EXPECT_FALSE(profile.rpc.rawRebootGiven);
    EXPECT_EQ(profile.rpc.rebootMs, 200);
    EXPECT_EQ(profile.restart.downMs, 1000);
    EXPECT_FALSE(profile.restart.keepSettings);
    // An empty text means that no override was given, so the settings that were sent apply
    // unchanged after a restart.
    EXPECT_EQ(profile.restart.netmask, "");
    EXPECT_EQ(profile.restart.gateway, "");
}

TEST(DevsimProfile, ValuesLandInTheirFields)
{
    const DeviceProfile profile = Parse("ip=10.77.1.2 serial=0x2a aux=78563412 mac=00-1A-2B-3C-4D-5E version=131094 "
                                  "desc=Pump%201%C0%25 delay=250 repeat=3 broadcast=1 ipmode=1 "
                                  "address=192.168.1.20 get-missing=inet_netmask,inet_gateway tcp-fault=slow "
                                  "get-raw=%7B%22a%22%3A%201%7D rpc-delay=0x12c no-return=1");
    EXPECT_EQ(profile.fields.serialNumber, 42);
    // The aux bytes stay in the order written, unlike the version, which is a number: 131094 is
    // 0x20016.
    EXPECT_EQ(profile.fields.aux, (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(profile.fields.mac, (std::array<uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(profile.fields.version, 0x20016u);
    // In the literal the % also ends the \xC0 escape. A hex digit in its place would be read as
    // part of the escape.
    EXPECT_EQ(profile.fields.description, "Pump 1\xC0%");
    EXPECT_EQ(profile.discovery.delayMs, 250);
    EXPECT_EQ(profile.discovery.repeat, 3);
    EXPECT_TRUE(profile.discovery.broadcast);
    EXPECT_EQ(profile.settings.ipMode, 1);
    EXPECT_EQ(profile.settings.address, "192.168.1.20");
    // The comma separates names and their order is kept.
    EXPECT_EQ(profile.rpc.missingMembers, (std::vector<std::string>{"inet_netmask", "inet_gateway"}));
    EXPECT_EQ(profile.rpc.fault, devsim::TcpFault::Slow);
    EXPECT_TRUE(profile.rpc.rawAnswerGiven);
    EXPECT_EQ(profile.rpc.rawAnswer, "{\"a\": 1}");
    // 0x12c is 256 + 44 = 300, so the hex form works for delays as well as for the version.
    EXPECT_EQ(profile.rpc.answerDelayMs, 300);
    EXPECT_TRUE(profile.rpc.noReturn);
}

TEST(DevsimProfile, RebootAndRestartValuesLandInTheirFields)
{
    const DeviceProfile profile = Parse("ip=10.77.1.2 reboot-error=1 reboot-raw=%7B%22result%22%3A%22ok%22%7D%0A "
                                        "down-ms=0x258 restart-keep=1 restart-netmask=255.255.0.0 "
                                        "restart-gateway=10.77.1.254");
    EXPECT_TRUE(profile.rpc.refuseReboot);
    EXPECT_TRUE(profile.rpc.rawRebootGiven);
    // %0A arrives as a real line feed: the raw answer is decoded but otherwise left as it is, with
    // nothing trimmed.
    EXPECT_EQ(profile.rpc.rawReboot, "{\"result\":\"ok\"}\n");
    EXPECT_EQ(profile.restart.downMs, 600);
    EXPECT_TRUE(profile.restart.keepSettings);
    EXPECT_EQ(profile.restart.netmask, "255.255.0.0");
    EXPECT_EQ(profile.restart.gateway, "10.77.1.254");
    // The settings reported until the restart are not touched.
    EXPECT_EQ(profile.settings.netmask, "255.255.255.0");
    EXPECT_EQ(profile.settings.gateway, "10.77.1.1");

    // An empty raw answer is an answer too: zero bytes.
    const DeviceProfile empty = Parse("ip=10.77.1.2 reboot-raw= down-ms=0");
    // The flag is what tells an empty raw answer from none at all, since the text is empty in both
    // cases. Code that looked at the text alone would send the normal answer.
    EXPECT_TRUE(empty.rpc.rawRebootGiven);
    EXPECT_EQ(empty.rpc.rawReboot, "");
    EXPECT_EQ(empty.restart.downMs, 0);
}

TEST(DevsimProfile, DevicesFileSkipsBlankAndCommentLines)
{
    // Blanks and the carriage return go from the ends of a line while those between keys stay, and
    // the last line counts even without a line break. The lines come back as text, still to be
    // parsed.
    EXPECT_EQ(devsim::ProfileLinesOf("# devices\nip=10.77.1.2\r\n\n   \n  ip=10.77.1.3 serial=1  \nip=10.77.1.4"),
              (std::vector<std::string>{"ip=10.77.1.2", "ip=10.77.1.3 serial=1", "ip=10.77.1.4"}));
}

// ---- value texts ----

TEST(DevsimValueText, NumbersAddressesAndEncodings)
{
    EXPECT_EQ(devsim::ParseUnsigned("0x20016", 0xFFFFFFFFu), 0x20016u);
    // The largest value equals the limit and is accepted; one more must be refused and not wrap
    // round to 0.
    EXPECT_EQ(devsim::ParseUnsigned("4294967295", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_FALSE(devsim::ParseUnsigned("4294967296", 0xFFFFFFFFu));
    // A prefix without digits is no number.
    EXPECT_FALSE(devsim::ParseUnsigned("0x", 255));
    EXPECT_FALSE(devsim::ParseUnsigned("+1", 255));
    EXPECT_FALSE(devsim::ParseUnsigned("", 255));

    EXPECT_EQ(devsim::ParseIPv4("255.255.255.255"), 0xFFFFFFFFu);
    // Octets are decimal only, although ParseUnsigned accepts 0x. Empty octets and a trailing dot
    // are refused too.
    EXPECT_FALSE(devsim::ParseIPv4("1.2.3.0x4"));
    EXPECT_FALSE(devsim::ParseIPv4("1..3.4"));
    EXPECT_FALSE(devsim::ParseIPv4("1.2.3.4."));
    EXPECT_EQ(devsim::FormatIPv4(0x0A4D0102u), "10.77.1.2");

    EXPECT_EQ(devsim::PrefixLength(0xFFFFFF00u), 24);
    EXPECT_EQ(devsim::PrefixLength(0xFFFFFFFFu), 32);
    EXPECT_EQ(devsim::PrefixLength(0), 0);
    // The one bits of a netmask must be unbroken from the top. Here they stop after 8 and start
    // again, so there is no prefix length to give.
    EXPECT_FALSE(devsim::PrefixLength(0xFF00FF00u));

    // One unfinished escape at the end spoils the whole text: nothing is returned, not even the
    // part that was decoded.
    EXPECT_EQ(devsim::PercentDecode("a%20b%c0%25%"), std::nullopt);
    // A plus sign stays a plus sign; it does not stand for a blank as in form encoding.
    EXPECT_EQ(devsim::PercentDecode("a%20b%c0%25+"), std::string("a b\xC0%+"));
    // The length 2 is given because the zero byte would otherwise end the expected text at once.
    EXPECT_EQ(devsim::PercentDecode("%00x"), std::string("\0x", 2));
    // Bytes above 0x7F must give two digits each. Widening a signed char without masking would
    // turn FF into ffffffff.
    EXPECT_EQ(devsim::FormatHex(std::string_view("\xFF\x04\x02\xFB", 4)), "ff0402fb");
}

// ---- the end of a request in a TCP stream ----

struct EndCase {
    std::string stream;
    devsim::JsonEndFinder::State state;
    // The number of bytes up to and including the closing bracket, with leading blanks counted, so
    // it is also the offset of whatever follows.
    size_t end;  // for Complete
};

// Arrays and not pointers, because the tests below take sizeof minus 1 as the length. The ids of
// the three requests differ, and an answer must repeat the one it was asked with.
const char GetRequest[] = "{\"jsonrpc\": \"2.0\", \"method\": \"config.get\", \"params\": [\"inet_ipmode\", "
                           "\"inet_address\", \"inet_netmask\", \"inet_gateway\"], \"id\": 4858}";
const char SetRequest[] = "{\"jsonrpc\": \"2.0\", \"method\": \"config.set\", \"params\": {\"inet_ipmode\":0, "
                           "\"inet_address\":\"192.168.1.20\", \"inet_netmask\":\"255.255.255.0\", "
                           "\"inet_gateway\":\"192.168.1.1\"}, \"id\": 8796}";
const char RebootRequest[] = "{\"jsonrpc\": \"2.0\", \"method\": \"reboot\", \"params\": null, \"id\": 1257}";

TEST(DevsimRequestEnd, FindsTheClosingBracketOfTheFirstValue)
{
    using State = devsim::JsonEndFinder::State;
    // Brackets inside strings must not count. In {"a":"}"}tail the } at offset 6 is text, and the
    // one at offset 8 closes the object, so the end is 9. An escaped quote keeps the string open,
    // while an escaped backslash before a quote lets it close. NeedMore means that further bytes
    // could still complete the value; Malformed means that none could, as after a mismatched
    // bracket or a first character that opens neither an object nor an array.
    const EndCase cases[] = {
        {GetRequest, State::Complete, sizeof GetRequest - 1},
        {SetRequest, State::Complete, sizeof SetRequest - 1},
        {RebootRequest, State::Complete, sizeof RebootRequest - 1},
        {"{\"a\":\"}\"}tail", State::Complete, 9},
        {"{\"a\":\"{{[\"}", State::Complete, 11},
        {"{\"a\":\"\\\"}\"}", State::Complete, 11},
        {"{\"a\":\"\\\\\"}", State::Complete, 10},
        {" \r\n\t{\"a\":[1,{\"b\":[]}]}{}", State::Complete, 22},
        {"[1,2]", State::Complete, 5},
        {"{\"a\":\"}", State::NeedMore, 0},
        {"{\"a\":\"\\\"}\"", State::NeedMore, 0},
        {"{\"a\":[1,2]", State::NeedMore, 0},
        {"", State::NeedMore, 0},
        {"   ", State::NeedMore, 0},
        {"hello", State::Malformed, 0},
        {"\"{}\"", State::Malformed, 0},
        {"{\"a\":[1}", State::Malformed, 0},
        {"[{]}", State::Malformed, 0},
    };
    for (const EndCase& test : cases) {
        SCOPED_TRACE(test.stream);
        devsim::JsonEndFinder finder;
        EXPECT_EQ(finder.Feed(test.stream.data(), test.stream.size()), test.state);
        // The offset has a meaning only once the value is complete.
        if (test.state == State::Complete) {
            EXPECT_EQ(finder.EndOffset(), test.end);
        }
    }
}

TEST(DevsimRequestEnd, PiecesGiveTheSameEndAsOneRead)
{
    // Every split into two reads, and one byte per read, of a request whose
    // strings hold brackets and escaped quotes.
    const std::string request = "{\"method\":\"x\",\"params\":{\"s\":\"a}\\\"]{\\\\\",\"t\":[\"[\"]},\"id\":1}";
    // The second value must not move the end that was found for the first.
    const std::string stream = request + "{\"next\":1}";
    for (size_t split = 0; split <= stream.size(); ++split) {
        devsim::JsonEndFinder finder;
        // Feeding zero bytes is allowed: split 0 does so here, and the last split does so in the
        // second call.
        finder.Feed(stream.data(), split);
        // For splits beyond the request the finder is already complete when this call comes. It
        // must stay so and keep its offset.
        finder.Feed(stream.data() + split, stream.size() - split);
        ASSERT_EQ(finder.Current(), devsim::JsonEndFinder::State::Complete) << "split " << split;
        EXPECT_EQ(finder.EndOffset(), request.size()) << "split " << split;
    }
    devsim::JsonEndFinder bytewise;
    for (size_t i = 0; i < request.size(); ++i) {
        // Asked before each byte, so the end can be reported neither early nor late: it comes with
        // the last byte of the request.
        EXPECT_EQ(bytewise.Current(), devsim::JsonEndFinder::State::NeedMore) << "byte " << i;
        bytewise.Feed(&request[i], 1);
    }
    EXPECT_EQ(bytewise.Current(), devsim::JsonEndFinder::State::Complete);
    EXPECT_EQ(bytewise.EndOffset(), request.size());
}

// ---- JSON-RPC answers ----

devsim::NetworkSettings Settings(int mode, const char* address, const char* mask, const char* gateway)
{
    devsim::NetworkSettings settings;
    settings.ipMode = mode;
    settings.address = address;
    settings.netmask = mask;
    settings.gateway = gateway;
    return settings;
}

TEST(DevsimRpc, ConfigGetAnswerForms)
{
    const auto settings = Settings(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    devsim::RpcBehaviour behaviour;
    // The id is passed as JSON text and copied in without quotes. The whole string is compared,
    // which fixes the order of the members and the absence of blanks.
    EXPECT_EQ(devsim::FormatGetAnswer(settings, behaviour, "4858"),
              "{\"jsonrpc\":\"2.0\",\"result\":{\"inet_ipmode\":0,\"inet_address\":\"10.77.1.2\","
              "\"inet_netmask\":\"255.255.255.0\",\"inet_gateway\":\"10.77.1.1\"},\"id\":4858}");

    behaviour.ipModeForm = devsim::IpModeForm::Quoted;
    EXPECT_NE(devsim::FormatGetAnswer(settings, behaviour, "1").find("\"inet_ipmode\":\"0\","), std::string::npos);

    behaviour.extraMembers = true;
    behaviour.missingMembers = {"inet_netmask"};
    const auto answer = devsim::ParseJson(devsim::FormatGetAnswer(settings, behaviour, "1"));
    ASSERT_TRUE(answer);
    const devsim::JsonValue* result = answer->Member("result");
    ASSERT_TRUE(result);
    // One of the four regular members is missing, so more than four means at least two extras. The
    // result is parsed here, not searched as text, which shows that it is still valid JSON with
    // members added and removed.
    EXPECT_GT(result->members.size(), 4u);
    EXPECT_EQ(result->members.front().first, "fw_build");  // the extras come first
    EXPECT_FALSE(result->Member("inet_netmask"));
    ASSERT_TRUE(result->Member("inet_gateway"));
    EXPECT_EQ(result->Member("inet_gateway")->text, "10.77.1.1");
}

TEST(DevsimRpc, RequestsChangeTheDeviceAsDocumented)
{
    using Action = devsim::RpcOutcome::Action;
    const auto current = Settings(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    devsim::RpcBehaviour behaviour;

    // The handler changes nothing itself. It gets the settings in force and those waiting for a
    // restart, and returns the answer with an action for its caller to carry out.
    const auto get = devsim::HandleRpcRequest(GetRequest, current, std::nullopt, behaviour);
    EXPECT_EQ(get.method, "config.get");
    EXPECT_EQ(get.action, Action::None);
    EXPECT_EQ(get.answer, devsim::FormatGetAnswer(current, behaviour, "4858"));

    const auto set = devsim::HandleRpcRequest(SetRequest, current, std::nullopt, behaviour);
    EXPECT_EQ(set.answer, "{\"jsonrpc\":\"2.0\",\"result\":\"ok\",\"id\":8796}");
    // The stored settings are looked at only for this action, hence the ASSERT before they are
    // read.
    ASSERT_EQ(set.action, Action::StoreSettings);
    EXPECT_EQ(set.stored.ipMode, 0);
    EXPECT_EQ(set.stored.address, "192.168.1.20");
    EXPECT_EQ(set.stored.netmask, "255.255.255.0");
    EXPECT_EQ(set.stored.gateway, "192.168.1.1");

    // A partial set starts from what an earlier set stored; a quoted mode is read too.
    const auto partial = devsim::HandleRpcRequest(
        "{\"method\":\"config.set\",\"params\":{\"inet_ipmode\":\"1\"},\"id\":2}", current, set.stored, behaviour);
    ASSERT_EQ(partial.action, Action::StoreSettings);
    EXPECT_EQ(partial.stored.ipMode, 1);
    EXPECT_EQ(partial.stored.address, "192.168.1.20");

    const auto reboot = devsim::HandleRpcRequest(RebootRequest, current, set.stored, behaviour);
    EXPECT_EQ(reboot.action, Action::Reboot);
    EXPECT_EQ(reboot.answer, "{\"jsonrpc\":\"2.0\",\"result\":\"ok\",\"id\":1257}");

    behaviour.refuseSet = true;
    const auto refused = devsim::HandleRpcRequest(SetRequest, current, std::nullopt, behaviour);
    // A refused set asks for no action, so there is nothing for the caller to store, and the error
    // still carries the id of the request.
    EXPECT_EQ(refused.action, Action::None);
    EXPECT_EQ(refused.answer, "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"refused\"},\"id\":8796}");
}

TEST(DevsimRpc, RefusedRebootSchedulesNothing)
{
    const auto current = Settings(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    // Differs from the current settings in address and gateway, so an answer built from the wrong
    // one of the two would show.
    const std::optional<devsim::NetworkSettings> pending = Settings(0, "10.77.1.50", "255.255.255.0", "10.77.1.254");
    devsim::RpcBehaviour behaviour;
    behaviour.refuseReboot = true;

    const auto refused = devsim::HandleRpcRequest(RebootRequest, current, pending, behaviour);
    EXPECT_EQ(refused.method, "reboot");
    // No restart is asked for and nothing is stored: the pending settings stay pending.
    EXPECT_EQ(refused.action, devsim::RpcOutcome::Action::None);
    EXPECT_EQ(refused.answer, "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"refused\"},\"id\":1257}");

    // Only the reboot is refused: settings are still read and stored.
    const auto get = devsim::HandleRpcRequest(GetRequest, current, pending, behaviour);
    EXPECT_EQ(get.answer, devsim::FormatGetAnswer(current, behaviour, "4858"));
    const auto set = devsim::HandleRpcRequest(SetRequest, current, pending, behaviour);
    EXPECT_EQ(set.action, devsim::RpcOutcome::Action::StoreSettings);
}

TEST(DevsimRpc, RawRebootAnswerIsSentVerbatimAndTheRestartStillComes)
{
    const auto current = Settings(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    devsim::RpcBehaviour behaviour;
    behaviour.rawRebootGiven = true;
    // The length 16 counts 15 characters and the zero byte, which a plain literal would lose. With
    // the closing brace missing too, the text is not valid JSON and shows that it is passed on
    // unchecked.
    behaviour.rawReboot = std::string("{\"result\": \"ok\"\0", 16);

    const auto raw = devsim::HandleRpcRequest(RebootRequest, current, std::nullopt, behaviour);
    EXPECT_EQ(raw.answer, behaviour.rawReboot);
    // What is said and what is done are decided separately: the raw text replaces the answer, and
    // the restart still follows.
    EXPECT_EQ(raw.action, devsim::RpcOutcome::Action::Reboot);
    // The raw text is the reboot's alone.
    EXPECT_EQ(devsim::HandleRpcRequest(GetRequest, current, std::nullopt, behaviour).answer,
              devsim::FormatGetAnswer(current, behaviour, "4858"));

    // With reboot-error too: the raw bytes are said, the reboot is still refused.
    behaviour.refuseReboot = true;
    const auto refused = devsim::HandleRpcRequest(RebootRequest, current, std::nullopt, behaviour);
    EXPECT_EQ(refused.answer, behaviour.rawReboot);
    EXPECT_EQ(refused.action, devsim::RpcOutcome::Action::None);
}

struct RestartCase {
    const char* name;
    bool pending;            // a config.set stored settings before the reboot
    bool keep;               // restart-keep=1
    const char* netmask;     // restart-netmask, "" for none
    const char* gateway;     // restart-gateway, "" for none
    const char* inForce;     // "address netmask gateway" after the restart; nullptr: those before stay
};

TEST(DevsimRestart, SettingsComingIntoForce)
{
    // What a config.set left pending. The overrides below replace its netmask or gateway one by
    // one, and an empty override leaves the value sent.
    const devsim::NetworkSettings sent = Settings(0, "10.77.1.50", "255.255.255.0", "10.77.1.254");
    const RestartCase cases[] = {
        {"nothing pending", false, false, "", "", nullptr},
        {"nothing pending, overrides", false, false, "255.255.0.0", "10.77.1.9", nullptr},
        {"pending", true, false, "", "", "10.77.1.50 255.255.255.0 10.77.1.254"},
        {"restart-keep", true, true, "", "", nullptr},
        {"restart-keep wins over overrides", true, true, "255.255.0.0", "10.77.1.9", nullptr},
        {"restart-netmask", true, false, "255.255.0.0", "", "10.77.1.50 255.255.0.0 10.77.1.254"},
        {"restart-gateway", true, false, "", "10.77.1.9", "10.77.1.50 255.255.255.0 10.77.1.9"},
        {"both", true, false, "255.255.255.128", "10.77.1.9", "10.77.1.50 255.255.255.128 10.77.1.9"},
    };
    for (const RestartCase& test : cases) {
        SCOPED_TRACE(test.name);
        devsim::RestartBehaviour behaviour;
        behaviour.keepSettings = test.keep;
        behaviour.netmask = test.netmask;
        behaviour.gateway = test.gateway;
        // The explicit optional gives both branches of the conditional a common type.
        const auto pending = test.pending ? std::optional<devsim::NetworkSettings>(sent) : std::nullopt;
        const auto inForce = devsim::SettingsComingIntoForce(pending, behaviour);
        // No value means that the settings in force before the restart stay. That is so when
        // nothing was pending and when the settings are to be kept, and overrides change neither
        // case.
        if (!test.inForce) {
            EXPECT_FALSE(inForce);
            continue;
        }
        ASSERT_TRUE(inForce);
        EXPECT_EQ(inForce->ipMode, 0);
        EXPECT_EQ(inForce->address + " " + inForce->netmask + " " + inForce->gateway, test.inForce);
    }

    // The mode sent comes into force with the overrides.
    devsim::RestartBehaviour behaviour;
    behaviour.gateway = "10.77.1.9";
    const auto dhcp = devsim::SettingsComingIntoForce(Settings(1, "0.0.0.0", "0.0.0.0", "0.0.0.0"), behaviour);
    ASSERT_TRUE(dhcp);
    EXPECT_EQ(dhcp->ipMode, 1);
    EXPECT_EQ(dhcp->gateway, "10.77.1.9");
    EXPECT_EQ(dhcp->netmask, "0.0.0.0");
}

TEST(DevsimRpc, OddRequestsGetErrorsAndChangeNothing)
{
    const auto current = Settings(0, "10.77.1.2", "255.255.255.0", "10.77.1.1");
    const devsim::RpcBehaviour behaviour;
    const char* requests[] = {
        "{\"method\":\"config.get\"",                                   // cut short
        "{\"method\":\"factory.reset\",\"id\":5}",                      // unknown method
        "{\"params\":null,\"id\":5}",                                   // no method
        "[1,2]",                                                        // not an object
        "{\"method\":\"config.set\",\"params\":[1],\"id\":5}",          // params not an object
        "{\"method\":\"config.set\",\"params\":{\"inet_ipmode\":7}}",   // no such mode
        "{\"method\":\"config.set\",\"params\":{\"inet_address\":1}}",  // address not text
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        // A bad value must stop the whole config.set, so no action is returned and no half-read
        // settings are stored.
        const auto outcome = devsim::HandleRpcRequest(request, current, std::nullopt, behaviour);
        EXPECT_EQ(outcome.action, devsim::RpcOutcome::Action::None);
        const auto answer = devsim::ParseJson(outcome.answer);
        // The answer must be valid JSON even for a request that cannot be parsed or that has no id
        // to repeat.
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->Member("error"));
    }
}

TEST(DevsimRpc, RawAnswerIsSentVerbatim)
{
    devsim::RpcBehaviour behaviour;
    behaviour.rawAnswerGiven = true;
    // Cut off in the middle on purpose: the text goes out as it stands, without being completed or
    // given the id of the request.
    behaviour.rawAnswer = "{\"result\": {\"inet_ipmode\": 1";
    const auto outcome =
        devsim::HandleRpcRequest(GetRequest, Settings(0, "1.2.3.4", "0.0.0.0", "0.0.0.0"), std::nullopt, behaviour);
    EXPECT_EQ(outcome.answer, behaviour.rawAnswer);
}

// ---- web page and record lines ----

TEST(DevsimHttp, PageNamesTheDevice)
{
    // The headers end at an empty line, that is two line breaks in a row. A single one ends just
    // the Host header.
    EXPECT_FALSE(devsim::HttpHeadersComplete("GET / HTTP/1.1\r\nHost: x\r\n"));
    EXPECT_TRUE(devsim::HttpHeadersComplete("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto line = devsim::ParseHttpRequestLine("GET /index.html?x=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(line.method, "GET");
    // The query stays part of the path.
    EXPECT_EQ(line.path, "/index.html?x=1");

    const DeviceProfile profile = Parse("ip=10.77.1.2 mac=00-1A-2B-3C-4D-5E desc=%3Cb%3E");
    const std::string response = devsim::FormatHttpResponse(line, profile.fields);
    // Searching backwards from position 0 can match at the start only, so a result of 0 means that
    // the text begins with this.
    EXPECT_EQ(response.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    const size_t bodyStart = response.find("\r\n\r\n") + 4;
    const std::string body = response.substr(bodyStart);
    // The stated length must equal the bytes after the empty line, or a client would wait for more
    // or stop early.
    EXPECT_NE(response.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(body.rfind("<html><title>Device</title>", 0), 0u);
    EXPECT_NE(body.find("00-1A-2B-3C-4D-5E"), std::string::npos);
    // The description is <b>, and it has to be escaped to appear as text and not act as markup in
    // the page.
    EXPECT_NE(body.find("&lt;b&gt;"), std::string::npos);

    EXPECT_EQ(devsim::FormatHttpResponse({"POST", "/"}, profile.fields).rfind("HTTP/1.0 405", 0), 0u);
}

TEST(DevsimRecord, LinesAreAsciiJson)
{
    const uint8_t request[] = {0xFF, 0x04, 0x02, 0xFB};
    EXPECT_EQ(devsim::UdpReceivedRecord({0x0A4D0101u, 23}, {0xFFFFFFFFu, 23}, request, 4),
              "{\"proto\":\"udp\",\"src\":\"10.77.1.1:23\",\"dst\":\"255.255.255.255:23\",\"hex\":\"ff0402fb\"}");
    EXPECT_EQ(devsim::UdpSentRecord(0x0A4D0102u, {0x0A4D0101u, 23}, {0xFE, 0x04, 0x02, 0xFC}),
              "{\"proto\":\"udp-sent\",\"device\":\"10.77.1.2\",\"dst\":\"10.77.1.1:23\",\"hex\":\"fe0402fc\"}");
    // The payload is recorded as hex, 7b7d for the two brackets, so its content cannot break the
    // JSON of the line.
    EXPECT_EQ(devsim::TcpRecord(2353, 0x0A4D0102u, {0x0A4D0101u, 40000}, "{}"),
              "{\"proto\":\"tcp\",\"port\":2353,\"device\":\"10.77.1.2\",\"src\":\"10.77.1.1:40000\",\"hex\":\"7b7d\"}");
    EXPECT_EQ(devsim::HttpRecord(0x0A4D0102u, "/a\"b\\\xC0\n"),
              "{\"proto\":\"http\",\"device\":\"10.77.1.2\",\"path\":\"/a\\\"b\\\\\\u00c0\\u000a\"}");
    // The device is named by its address before the restart, and address is the one after it: 0x32
    // is 50.
    EXPECT_EQ(devsim::RestartRecord(0x0A4D0102u, 0x0A4D0132u, 0, ""),
              "{\"proto\":\"restart\",\"device\":\"10.77.1.2\",\"address\":\"10.77.1.50\",\"ipmode\":0}");
    EXPECT_EQ(devsim::DownRecord(0x0A4D0102u), "{\"proto\":\"down\",\"device\":\"10.77.1.2\"}");
    EXPECT_EQ(devsim::AwayRecord(0x0A4D0102u, 600), "{\"proto\":\"away\",\"device\":\"10.77.1.2\",\"ms\":600}");
}

// ---- command line ----

struct CommandCase {
    std::vector<std::string> args;
    const char* errorPart;  // nullptr: must parse
};

TEST(DevsimCommandLine, AcceptsAndRejects)
{
    // A devices file alone meets the need for a device. --no-tcp takes no value, so the word after
    // it is read as the next option. Port 0 is allowed for HTTP but not for JSON, and 65536 is one
    // above the largest port number.
    const CommandCase cases[] = {
        {{"--record", "r", "--device", "ip=10.77.1.2"}, nullptr},
        {{"--record", "r", "--ready-file", "f", "--json-port", "2353", "--http-port", "0", "--no-tcp",
          "--spread-ms", "100", "--devices-file", "d"},
         nullptr},
        {{"--device", "ip=10.77.1.2"}, "--record"},
        {{"--record", "r"}, "--device"},
        {{"--record", "r", "--device"}, "needs a value"},
        {{"--record", "r", "--device", "ip=10.77.1.2", "--json-port", "0"}, "--json-port"},
        {{"--record", "r", "--device", "ip=10.77.1.2", "--http-port", "65536"}, "--http-port"},
        {{"--record", "r", "--device", "ip=10.77.1.2", "--verbose", "1"}, "unknown option"},
        {{"--record", "r", "--device", "ip=10.77.1.2", "stray"}, "unexpected argument"},
    };
    for (const CommandCase& test : cases) {
        devsim::Options options;
        std::string error;
        const bool ok = devsim::ParseCommandLine(test.args, options, error);
        if (!test.errorPart) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok) << test.errorPart;
            // The message must name the option at fault or the kind of mistake, as it is all the
            // caller gets besides the false.
            EXPECT_NE(error.find(test.errorPart), std::string::npos) << error;
        }
    }
    devsim::Options options;
    std::string error;
    ASSERT_TRUE(devsim::ParseCommandLine({"--record", "r", "--device", "ip=10.77.1.2", "--device", "ip=10.77.1.3",
                                          "--http-port", "0", "--spread-ms", "250"},
                                         options, error));
    // A repeated --device adds to the list in the order given and does not replace the one before.
    EXPECT_EQ(options.deviceProfiles, (std::vector<std::string>{"ip=10.77.1.2", "ip=10.77.1.3"}));
    EXPECT_EQ(options.httpPort, 0);
    // Not given on this command line, so this is the default.
    EXPECT_EQ(options.jsonPort, 2353);
    EXPECT_EQ(options.spreadMs, 250);
}

}  // namespace
