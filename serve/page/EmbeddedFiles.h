// The page's files as they were when the program was built; the definition
// is generated from serve/page by cmake/EmbedFiles.cmake.
#pragma once

#include <string_view>

// The bytes of the page file named `name` ("index.html"), or an empty view.
std::string_view EmbeddedPageFile(std::string_view name);
