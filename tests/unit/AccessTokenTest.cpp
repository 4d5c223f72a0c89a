// serve's access token: a new random one, or the one a file holds.
#include "serve/http/AccessToken.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A directory of the test's own, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and the path is copied after the call.
        std::string pattern = testing::TempDir() + "sondar-token-XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr)
            ADD_FAILURE() << "cannot make a temporary directory";
        m_path = pattern;
    }
    ~TemporaryDirectory()
    {
        // The overload taking an error_code reports a failure there rather than throwing, which in
        // a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A file in the directory holding `text`, with permissions `mode`.
    std::string File(const std::string& name, const std::string& text, mode_t mode) const
    {
        const std::string path = m_path + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the mode changes and before a reader opens the file. chmod then sets the mode
        // exactly, whereas creation is subject to the umask.
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

TEST(AccessTokenTest, NewTokensAre64LowercaseHexDigitsAndDiffer)
{
    const std::string first = NewAccessToken();
    const std::string second = NewAccessToken();
    for (const std::string& token : {first, second}) {
        EXPECT_EQ(token.size(), 64u) << token;
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    }
    EXPECT_NE(first, second);
}

TEST(AccessTokenTest, TheTokenIsTheFilesFirstLine)
{
    const std::string empty = "The token file FILE is empty: its first line holds the token.";
    const std::string character =
        "The token in the file FILE holds a character that is not printable ASCII or is a space.";
    struct Case {
        const char* name;
        std::string text;
        std::string token;  // "" when refused
        std::string error;  // FILE stands for the quoted path
    };
    // Sixteen characters is the least accepted: 0123456789abcdef passes, and the same text without
    // its f is refused. One CR before the LF belongs to the line end, so a second CR counts as a
    // character of the token, as a trailing tab does. An empty first line is not skipped in favour
    // of the next.
    const Case cases[] = {
        {"a line", "0123456789abcdef\n", "0123456789abcdef", ""},
        {"no line end", "0123456789abcdef", "0123456789abcdef", ""},
        {"CR LF", "0123456789ABCDEF!~\r\n", "0123456789ABCDEF!~", ""},
        {"more lines", "first-line-token\nsecond line\n", "first-line-token", ""},
        {"empty", "", "", empty},
        {"an empty first line", "\n0123456789abcdef\n", "", empty},
        {"15 characters", "0123456789abcde\n", "", "The token in the file FILE is shorter than 16 characters."},
        {"a space", "0123456789 abcdef\n", "", character},
        {"a tab", "0123456789abcdef\t\n", "", character},
        {"a CR before CR LF", "0123456789abcdef\r\r\n", "", character},
        {"UTF-8", "0123456789abcdef\xc3\xa9\n", "", character},
        {"DEL", "0123456789abcdef\x7f\n", "", character},
    };
    const TemporaryDirectory directory;
    for (const Case& c : cases) {
        // Opening the same file for output empties it first, so nothing of a longer earlier text
        // remains.
        const std::string path = directory.File("token", c.text, 0600);
        const TokenFile file = ReadTokenFile(path);
        EXPECT_EQ(file.token, c.token) << c.name;
        std::string error = c.error;
        // The path is known only once the directory exists, so the four letters FILE are replaced
        // here. An expected error of "" has none and stays empty.
        if (const std::size_t at = error.find("FILE"); at != std::string::npos)
            error.replace(at, 4, "'" + path + "'");
        EXPECT_EQ(file.error, error) << c.name;
    }
}

TEST(AccessTokenTest, AFileOthersMayReadOrChangeIsRefused)
{
    struct Case {
        mode_t mode;
        std::string error;  // "" when the token is taken
    };
    // The owner's bits do not matter; those of group and others do. Reading is reported before
    // changing: 0660 grants both and is named as readable.
    const Case cases[] = {
        {0600, ""},
        {0400, ""},
        {0700, ""},
        {0644, "may be read by others (mode 0644)"},
        {0640, "may be read by others (mode 0640)"},
        {0604, "may be read by others (mode 0604)"},
        {0620, "may be changed by others (mode 0620)"},
        {0602, "may be changed by others (mode 0602)"},
        {0611, ""},  // execution alone lets no one read it
        {0660, "may be read by others (mode 0660)"},
    };
    const TemporaryDirectory directory;
    for (const Case& c : cases) {
        // Keep the text the same for each mode: after the 0400 case an ordinary user cannot open
        // the file for writing, so the old content stays while chmod still applies.
        const std::string path = directory.File("token", "0123456789abcdef\n", c.mode);
        const TokenFile file = ReadTokenFile(path);
        if (c.error.empty()) {
            EXPECT_EQ(file.error, "") << std::oct << c.mode;
            EXPECT_EQ(file.token, "0123456789abcdef");
        } else {
            const std::string quoted = "'" + path + "'";
            EXPECT_EQ(file.error,
                      "The token file " + quoted + " " + c.error + "; make it 0600 (chmod 600 " + quoted + ").");
            EXPECT_EQ(file.token, "");
        }
    }
}

TEST(AccessTokenTest, AFileThatCannotBeReadSaysWhy)
{
    const TemporaryDirectory directory;
    EXPECT_EQ(ReadTokenFile(directory.Path() + "/missing").error,
              "Cannot read the token file '" + directory.Path() + "/missing': No such file or directory.");
    // mkdtemp makes the directory with mode 0700, so its mode is no reason to refuse it; the error
    // is that of reading a directory.
    EXPECT_EQ(ReadTokenFile(directory.Path()).error,
              "Cannot read the token file '" + directory.Path() + "': Is a directory.");
}
