/*
 * Takes the method and path out of received HTTP text and builds the page that answers them. A
 * caller collects bytes until HttpHeadersComplete holds, parses the first line, and hands the
 * result to FormatHttpResponse together with the device's fields. The functions share no state,
 * and the reply depends on the method but not on the path.
 */
#include "HttpPage.h"

#include "ValueText.h"

namespace devsim {

namespace {

std::string HtmlEscape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped.push_back(c); break;
        }
    }
    return escaped;
}

std::string Response(std::string_view status, const std::string& body, bool withBody)
{
    // Content-Length counts the body even when it is left out, so HEAD reports the same length as
    // GET.
    return "HTTP/1.0 " + std::string(status) +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + (withBody ? body : std::string());
}

}  // namespace

bool HttpHeadersComplete(std::string_view received)
{
    // Pass everything received so far, not just the newest piece, since the empty line may be
    // split between two reads.
    return received.find("\r\n\r\n") != std::string_view::npos || received.find("\n\n") != std::string_view::npos;
}

HttpRequestLine ParseHttpRequestLine(std::string_view received)
{
    std::string_view line = received.substr(0, received.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    HttpRequestLine request;
    const size_t firstSpace = line.find(' ');
    request.method = std::string(line.substr(0, firstSpace));
    if (firstSpace == std::string_view::npos) return request;
    const std::string_view rest = line.substr(firstSpace + 1);
    // "GET / HTTP/1.0" gives "GET" and "/"; without a version the path runs to the end of the
    // line.
    request.path = std::string(rest.substr(0, rest.find(' ')));
    return request;
}

std::string FormatHttpResponse(const HttpRequestLine& request, const ReplyFields& device)
{
    if (request.method != "GET" && request.method != "HEAD") {
        return Response("405 Method Not Allowed", "<html><title>Device</title><body>GET only</body></html>", true);
    }
    // The description goes through c_str(), so the page shows it only up to its first zero byte.
    const std::string body = "<html><title>Device</title><body><h1>Device " + FormatMac(device.mac.data()) +
                             "</h1><p>Serial number " + std::to_string(device.serialNumber) + "</p><p>" +
                             HtmlEscape(device.description.c_str()) + "</p></body></html>";
    return Response("200 OK", body, request.method == "GET");
}

}  // namespace devsim
