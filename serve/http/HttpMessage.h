// The HTTP request and reply as serve's handler sees them, with no socket
// and no HTTP library: HttpServer turns the bytes into an HttpRequest and an
// HttpReply back into bytes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;  // "GET"
    std::string target;  // as sent: "/api/x?dry_run=1"
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-case, in order
    std::string body;

    // The first such header's value, "" when absent.
    std::string Header(std::string_view lowerName) const;
    // Every value of such headers, in order.
    std::vector<std::string> Headers(std::string_view lowerName) const;
    // The target before '?', percent-decoded.
    std::string Path() const;
    // The decoded value of the first query parameter of that name ("" for
    // "?name" or "?name="), nothing when there is none.
    std::optional<std::string> Query(std::string_view name) const;
};

// One whole server-sent event's text ("event: x\ndata: {...}\n\n"); called
// from any thread.
using EventSink = std::function<void(const std::string& text)>;
// Subscribes `sink`; what it returns is kept while the connection lasts and
// released when it closes (releasing it must unsubscribe: no call to the
// sink after the release returns).
using EventSubscribe = std::function<std::shared_ptr<void>(EventSink sink)>;

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";  // "": no Content-Type header
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // added as they are
    EventSubscribe events;  // set: an event stream (text/event-stream) instead of a body
};

// Called on a handler thread (it may block for seconds: device exchanges).
// Its replies carry the headers every reply carries (SecurityHeaders,
// HttpAccess.h); the server adds them only to the replies it makes itself.
using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// `text` with each %XX replaced by its byte (a '%' not followed by two hex
// digits stays as it is); with `plusIsSpace` (query strings) '+' is a space.
std::string PercentDecoded(std::string_view text, bool plusIsSpace);

// An error reply: `httpStatus` and the JSON body {"error": sentence,
// "status": exitStatus} (exitStatus as the command line would exit).
HttpReply ErrorReply(int httpStatus, int exitStatus, const std::string& sentence);
