// The files of serve's web page, by the path they are served at.
#pragma once

#include <string_view>

struct PageFile {
    std::string_view path;
    std::string_view contentType;
    std::string_view bytes;
};

// The page file served at `path` ("/" is index.html; "/page.js", "/page.css"), or none.
const PageFile* FindPageFile(std::string_view path);
