/*
 * Covers the way of the network settings from a device's answer to the dialog and back into a
 * write request. An answer is loaded into a JsonDocument and read into a NetworkConfig, whose
 * texts become numbers in network order and then dialog values; the mode becomes a choice between
 * automatic and fixed. A write's answer is searched for "error" to decide whether the reboot may
 * follow.
 */
#include "config/NetworkSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

NetworkConfig Read(const char* answer)
{
    JsonDocument document;
    document.Load(answer);
    return ReadNetworkConfig(document);
}

bool Refused(const std::string& answer)
{
    JsonDocument document;
    document.Load(answer.c_str());
    return SettingsRefused(document);
}

}  // namespace

TEST(NetworkSettingsTest, RequestTextsAreExact)
{
    // The sizes pin the fixed requests, so an added or dropped space shows up here.
    EXPECT_EQ(std::string(ReadSettingsRequest).size(), 129u);
    EXPECT_EQ(std::string(RebootRequest).size(), 66u);
    EXPECT_EQ(FormatWriteRequest(0, "192.168.1.20", "255.255.255.0", "192.168.1.1"),
              R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":0, "inet_address":"192.168.1.20", "inet_netmask":"255.255.255.0", "inet_gateway":"192.168.1.1"}, "id": 8796})");
}

TEST(NetworkSettingsTest, WriteRequestLengthFollowsTheTexts)
{
    struct Case {
        int mode;
        const char* address;
        size_t length;
    };
    // The fixed part is 140 characters including the one-digit mode, and the address goes in three
    // times: 140 + 3 * 7 = 161 and 140 + 3 * 15 = 185.
    const Case cases[] = {
        {0, "0.0.0.0", 161},
        {1, "1.1.1.1", 161},
        {0, "255.255.255.255", 185},
        {1, "255.255.255.255", 185},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWriteRequest(c.mode, c.address, c.address, c.address).size(), c.length) << c.address;
}

TEST(NetworkSettingsTest, ModeMappingBothWays)
{
    struct Case {
        const char* answer;
        int addressSource;  // 0 automatic, 1 fixed
        int modeSentBack;
    };
    // Zero means fixed, and so does a value that is missing or does not read as a number; other
    // numbers mean automatic. The way back knows just 0 and 1, so a mode of 2 is sent back as 1.
    const Case cases[] = {
        {R"({"inet_ipmode":1})", 0, 1},   {R"({"inet_ipmode":2})", 0, 1},
        {R"({"inet_ipmode":-1})", 0, 1},  {R"({"inet_ipmode":"7"})", 0, 1},
        {R"({"inet_ipmode":0})", 1, 0},   {R"({"inet_ipmode":"0"})", 1, 0},
        {R"({"inet_ipmode":true})", 1, 0}, {R"({"inet_address":"1.2.3.4"})", 1, 0},
        {"", 1, 0},
    };
    for (const Case& c : cases) {
        const int source = AddressSourceFromMode(Read(c.answer).inet_ipmode);
        EXPECT_EQ(source, c.addressSource) << c.answer;
        EXPECT_EQ(ModeFromAddressSource(source), c.modeSentBack) << c.answer;
    }
    EXPECT_EQ(ModeFromAddressSource(-1), 0);  // neither radio button selected
}

TEST(NetworkSettingsTest, AddressesReachTheDialogWithTheFirstOctetOnTop)
{
    const NetworkConfig config =
        Read(R"({"result":{"inet_ipmode":0,"inet_address":"192.168.1.20","inet_netmask":255.255.255.0,"inet_gateway":"192.168.1.1"}})");
    const uint32_t dialogValue = ToDialogValue(NetworkValueOf(config.inet_address));
    // C0 A8 01 14 is 192, 168, 1, 20, the same on hosts of either byte order. The mask in the
    // answer has no quotes and is read all the same.
    EXPECT_EQ(dialogValue, 0xC0A80114u);
    EXPECT_EQ(DottedText(FromDialogValue(dialogValue)), "192.168.1.20");
    EXPECT_EQ(ToDialogValue(NetworkValueOf(config.inet_netmask)), 0xFFFFFF00u);
    EXPECT_EQ(DottedText(FromDialogValue(0)), "0.0.0.0");
    EXPECT_EQ(DottedText(FromDialogValue(0xFFFFFFFF)), "255.255.255.255");
}

TEST(NetworkSettingsTest, TextsThatAreNotAnAddressGiveZero)
{
    const char* const texts[] = {
        "", "192.168.1.300", "router.local", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4",
        "01.2.3.4", "1..3.4", "-1.2.3.4", "1.2.3.4x", "1234.1.1.1",
    };
    for (const char* text : texts)
        EXPECT_EQ(NetworkValueOf(text), 0u) << '"' << text << '"';
    // 16 or more characters never reach the conversion: the field stays empty.
    const NetworkConfig config = Read(R"({"inet_address":"192.168.100.2000","inet_gateway":"255.255.255.255"})");
    EXPECT_STREQ(config.inet_address, "");
    EXPECT_STREQ(config.inet_gateway, "255.255.255.255");
    EXPECT_EQ(NetworkValueOf(config.inet_address), 0u);
}

TEST(NetworkSettingsTest, RebootUnlessTheWriteAnswerHoldsError)
{
    // 70 numbers, the array and "error" make 72 tokens, so the load fails although the word is
    // there.
    std::string manyTokens = "[";
    for (int i = 0; i < 70; ++i)
        manyTokens += "1,";
    manyTokens += "\"error\"]";
    struct Case {
        std::string answer;
        bool refused;
    };
    // "error" counts as a key or as a value, but in this exact case. An answer that is empty or
    // fails to load has no tokens to search and so does not count as a refusal.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","error":{"code":-1,"message":"refused"},"id":8796})", true},
        {R"({"jsonrpc":"2.0","result":"error","id":8796})", true},
        {R"({"jsonrpc":"2.0","result":"ok","id":8796})", false},
        {R"({"result":"Error"})", false},
        {"", false},
        {R"({"jsonrpc":"2.0","error":{"code":-1)", false},  // cut short
        {manyTokens, false},                                // more than 64 tokens
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refused(c.answer), c.refused) << c.answer;
}

TEST(NetworkSettingsTest, ConfigOfValuesHoldsTheirDottedTexts)
{
    const NetworkConfig config =
        NetworkConfigOf(1, NetworkValueOf("192.168.1.20"), NetworkValueOf("255.255.255.255"), 0);
    EXPECT_EQ(config.inet_ipmode, 1);
    EXPECT_STREQ(config.inet_address, "192.168.1.20");
    EXPECT_STREQ(config.inet_netmask, "255.255.255.255");
    EXPECT_STREQ(config.inet_gateway, "0.0.0.0");
}
