#include "engine/UndoFile.h"

#include "engine/ApplyPlan.h"
#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

uint32_t Ip(const char* text) { return *ParseDottedText(text); }

}  // namespace

// Each row is in the file, a valid plan, as soon as Add returns: before the
// write it protects goes out, and while the file is still open.
TEST(UndoFileTest, EachRowIsOnTheDiskBeforeAddReturns)
{
    const std::string path = testing::TempDir() + "undo.csv";
    UndoFile undo(path);
    ASSERT_FALSE(undo.Error());
    EXPECT_EQ(Contents(path), "mac,mode,address,netmask,gateway\r\n");
    EXPECT_FALSE(undo.Add("00-1A-2B-3C-4D-01", NetworkConfigOf(0, Ip("10.1.2.3"), Ip("255.255.255.0"), Ip("10.1.2.1"))));
    EXPECT_EQ(Contents(path), "mac,mode,address,netmask,gateway\r\n"
                              "00-1A-2B-3C-4D-01,static,10.1.2.3,255.255.255.0,10.1.2.1\r\n");
    EXPECT_FALSE(undo.Add("00-1A-2B-3C-4D-02", NetworkConfigOf(1, Ip("10.1.2.4"), Ip("255.255.255.0"), 0)));
    const Plan plan = ReadPlan(Contents(path));
    EXPECT_EQ(plan.problems, std::vector<std::string>{});
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_TRUE(plan.rows[1].change.dhcp);
    std::remove(path.c_str());
}

// Settings that cannot be a row of a plan are not kept, and Add says why:
// the device must then not be written.
TEST(UndoFileTest, SettingsThatAreNotDottedAddressesAreNotKept)
{
    const std::string path = testing::TempDir() + "undo-refused.csv";
    UndoFile undo(path);
    ASSERT_FALSE(undo.Error());
    NetworkConfig settings = NetworkConfigOf(0, Ip("10.1.2.3"), Ip("255.255.255.0"), Ip("10.1.2.1"));
    std::snprintf(settings.inet_gateway, sizeof settings.inet_gateway, "%s", "=1+2");
    EXPECT_EQ(undo.Add("00-1A-2B-3C-4D-01", settings),
              std::optional<std::string>("its gateway '=1+2' is not an IPv4 address in dotted form"));
    EXPECT_EQ(Contents(path), "mac,mode,address,netmask,gateway\r\n");
    std::remove(path.c_str());
}

TEST(UndoFileTest, AFileThatCannotBeMadeSaysWhy)
{
    UndoFile undo(testing::TempDir() + "no/such/folder/undo.csv");
    ASSERT_TRUE(undo.Error());
    EXPECT_EQ(undo.Error()->rfind("Cannot create the undo file '", 0), 0u) << *undo.Error();
    EXPECT_NE(undo.Error()->find("No such file or directory"), std::string::npos) << *undo.Error();
    EXPECT_TRUE(undo.Add("00-1A-2B-3C-4D-01", NetworkConfig{}));
}
