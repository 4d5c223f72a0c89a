/*
 * Finds a page file's content type and embedded bytes by comparing the path with a small fixed
 * table.
 */
#include "serve/page/PageFiles.h"

#include "serve/page/EmbeddedFiles.h"

const PageFile* FindPageFile(std::string_view path)
{
    // Static, so the pointer returned into it stays valid after the call.
    static const PageFile files[] = {
        {"/", "text/html; charset=utf-8", EmbeddedPageFile("index.html")},
        {"/page.css", "text/css; charset=utf-8", EmbeddedPageFile("page.css")},
        {"/page.js", "text/javascript; charset=utf-8", EmbeddedPageFile("page.js")},
        {"/qrcode.js", "text/javascript; charset=utf-8", EmbeddedPageFile("qrcode.js")},
    };
    for (const PageFile& file : files) {
        // The match is exact: "/index.html" or "/page.js?x" gives null.
        if (file.path == path)
            return &file;
    }
    return nullptr;
}
