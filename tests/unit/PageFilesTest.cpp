// The page files embedded in serve: found at their paths, with their types,
// and byte for byte as in serve/page (ctest runs this test there).
#include "serve/page/PageFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The name is taken relative to the working directory. A file that does not open fails the
// expectation but still gives an empty string, so the caller goes on.
std::string SourceFile(const char* name)
{
    // Without binary mode Windows would read \r\n as \n, and a file with such line ends would not
    // match byte for byte.
    std::ifstream file(name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name << " not found beside the test's working directory";
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PageFilesTest, ServesEachPageFileWithItsTypeAndTheSourceBytes)
{
    struct Case {
        const char* path;
        const char* contentType;
        const char* source;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "index.html"},
        {"/page.css", "text/css; charset=utf-8", "page.css"},
        {"/page.js", "text/javascript; charset=utf-8", "page.js"},
        {"/qrcode.js", "text/javascript; charset=utf-8", "vendor/qrcode.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PageFile* file = FindPageFile(c.path);
        // Stops here on null, since the lines below read through the pointer.
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, c.path);
        EXPECT_EQ(file->contentType, c.contentType);
        const std::string source = SourceFile(c.source);
        // Two empty texts would be equal, so the source must hold something for the comparison to
        // count.
        EXPECT_FALSE(source.empty());
        EXPECT_EQ(file->bytes, source);
    }
}

TEST(PageFilesTest, FindsNothingAtOtherPaths)
{
    // Paths match whole and by case. /index.html and /vendor/qrcode.js follow the source names,
    // which are served at / and /qrcode.js instead.
    for (const char* path : {"", "/index.html", "index.html", "page.js", "/page.js/", "/PAGE.JS", "/page.css?x=1",
                             "/favicon.ico", "/api/devices", "//", "/vendor/qrcode.js"}) {
        EXPECT_EQ(FindPageFile(path), nullptr) << path;
    }
}

}  // namespace
