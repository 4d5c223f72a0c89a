// The device's small web server: when a request has fully arrived, what it
// asks for, and the page sent back. Pure text handling.
#pragma once

#include <string>
#include <string_view>

#include "ReplyEncoder.h"

namespace devsim {

struct HttpRequestLine {
    std::string method;
    std::string path;
};

// True once the header block has ended (an empty line).
bool HttpHeadersComplete(std::string_view received);

// Method and path of the first line; empty strings for what is missing.
HttpRequestLine ParseHttpRequestLine(std::string_view received);

// A complete HTTP/1.0 response that closes the connection: for GET (and
// HEAD, without the body) the page "<html><title>Device</title>...</html>"
// naming the device's MAC address; 405 for any other method.
std::string FormatHttpResponse(const HttpRequestLine& request, const ReplyFields& device);

}  // namespace devsim
