/*
 * Runs the application object against the real registry and the thread's real message queue. The
 * profile tests share a fixture that gives each test a new application object and deletes the test
 * key before and after it, so nothing stored by one test is found by the next. The remaining tests
 * call AfxWinMain with and without a living application object; they keep that object in an inner
 * scope, because AfxGetApp must return null again once it is destroyed.
 */
#include "framework/WinApp.h"

#include "framework/AppName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const wchar_t TestCompany[] = L"SondarFrameworkTest";

// An application object with the test's registry key; the key is removed
// before and after each test.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveKey(); }
    void TearDown() override { RemoveKey(); }

    // The result is ignored, as the key may well be absent. The path repeats TestCompany, so both
    // must change together.
    static void RemoveKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\SondarFrameworkTest"); }

    // Like the program: its own profile name instead of the application's.
    void UseProfile(const wchar_t* name)
    {
        // This order matters: SetRegistryKey also sets the profile name to the application's name,
        // which would overwrite a name assigned earlier.
        app.SetRegistryKey(TestCompany);
        app.m_pszProfileName = name;
    }

    CWinApp app;
};

}  // namespace

TEST_F(ProfileTest, SetRegistryKeyMakesTheProfileNameTheApplicationsName)
{
    EXPECT_STREQ(app.m_pszAppName, AfxGetAppName());
    EXPECT_STREQ(app.m_pszAppName, L"framework_tests");
    app.SetRegistryKey(TestCompany);
    EXPECT_STREQ(app.m_pszRegistryKey, TestCompany);
    EXPECT_STREQ(app.m_pszProfileName, app.m_pszAppName);
    // This compares addresses, not text: the profile name has to be a separate string with equal
    // contents.
    EXPECT_NE(app.m_pszProfileName, app.m_pszAppName);
}

TEST_F(ProfileTest, BinaryRoundTripThroughTheRegistry)
{
    UseProfile(L"Profile");
    BYTE written[] = {0x00, 0x01, 0xFE, 0xFF, 0x42};
    ASSERT_TRUE(app.WriteProfileBinary(L"Settings", L"Blob", written, sizeof written));

    // Where it went: HKCU\Software\<key>\<profile>\<section>, as REG_BINARY.
    BYTE stored[16] = {};
    DWORD type = 0;
    // Goes in as the buffer's capacity, 16, and comes back as the stored length, here 5, which
    // bounds the comparison below.
    DWORD size = sizeof stored;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\SondarFrameworkTest\\Profile\\Settings", L"Blob",
                             RRF_RT_ANY, &type, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::vector<BYTE>(stored, stored + size), std::vector<BYTE>(written, written + sizeof written));

    BYTE* read = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(app.GetProfileBinary(L"Settings", L"Blob", &read, &bytes));
    EXPECT_EQ(std::vector<BYTE>(read, read + bytes), std::vector<BYTE>(written, written + sizeof written));
    // The caller owns the returned array and must release it with delete[].
    delete[] read;

    // Written again: replaced, here with nothing.
    ASSERT_TRUE(app.WriteProfileBinary(L"Settings", L"Blob", written, 0));
    ASSERT_TRUE(app.GetProfileBinary(L"Settings", L"Blob", &read, &bytes));
    // An empty value still counts as found: the call succeeds with 0 bytes, whereas a missing
    // value makes it return FALSE.
    EXPECT_EQ(bytes, 0u);
    delete[] read;
}

TEST_F(ProfileTest, MissingOrOtherValuesAreNotFound)
{
    UseProfile(L"Profile");
    BYTE data[] = {1, 2, 3};
    ASSERT_TRUE(app.WriteProfileBinary(L"Settings", L"Blob", data, sizeof data));
    const DWORD number = 7;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\SondarFrameworkTest\\Profile\\Settings", L"Number",
                                REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);

    struct Case {
        const wchar_t* section;
        const wchar_t* entry;
    };
    // In turn: a missing entry in an existing section, an existing entry name in a missing
    // section, and an entry that exists but holds a REG_DWORD instead of binary data.
    for (const Case& c : {Case{L"Settings", L"Absent"}, Case{L"Elsewhere", L"Blob"}, Case{L"Settings", L"Number"}}) {
        // Both outputs start with values that are neither null nor zero, so the checks below prove
        // that a failed read resets them.
        BYTE* read = reinterpret_cast<BYTE*>(1);
        UINT bytes = 99;
        EXPECT_FALSE(app.GetProfileBinary(c.section, c.entry, &read, &bytes));
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(bytes, 0u);
    }
}

TEST_F(ProfileTest, WithoutRegistryKeyNothingIsStored)
{
    // UseProfile is not called here, so the application has no registry key to write under.
    BYTE data[] = {1};
    EXPECT_FALSE(app.WriteProfileBinary(L"Settings", L"Blob", data, sizeof data));
    BYTE* read = nullptr;
    UINT bytes = 0;
    EXPECT_FALSE(app.GetProfileBinary(L"Settings", L"Blob", &read, &bytes));
    HKEY key = nullptr;
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\SondarFrameworkTest", 0, KEY_READ, &key);
    if (opened == ERROR_SUCCESS)
        ::RegCloseKey(key);
    // Opening must fail, which shows that the refused write did not even create the key.
    EXPECT_NE(opened, ERROR_SUCCESS);
}

namespace {

// Posts a message to its thread from InitInstance: a message loop after
// InitInstance would take it from the queue.
class ScriptedApp : public CWinApp {
public:
    BOOL initResult = FALSE;
    int initCount = 0;

    BOOL InitInstance() override
    {
        ++initCount;
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, 3, 0);
        return initResult;
    }
};

}  // namespace

TEST(WinAppTest, InitInstanceIsAllThatRunsWhateverItReturns)
{
    for (const BOOL result : {FALSE, TRUE}) {
        SCOPED_TRACE(result);
        // Constructing the object is enough to make it the current application, which AfxWinMain
        // then finds; each round gets its own.
        ScriptedApp app;
        app.initResult = result;
        // The result is 0 for both values of initResult, and differs from the exit code 3 carried
        // by the posted WM_QUIT.
        EXPECT_EQ(AfxWinMain(), 0);
        EXPECT_EQ(app.initCount, 1);
        MSG msg;
        // Finding WM_QUIT still queued proves that no message loop ran. Removing it also keeps it
        // from satisfying the next round's check.
        EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
}

TEST(WinAppTest, ApplicationIsKnownForItsLifetime)
{
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxWinMain(), -1);
    {
        CWinApp app;
        EXPECT_EQ(AfxGetApp(), &app);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxGetInstanceHandle(), ::GetModuleHandleW(nullptr));
    EXPECT_EQ(AfxGetResourceHandle(), ::GetModuleHandleW(nullptr));
}
