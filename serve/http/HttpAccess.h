// Who may use serve's page and API, decided for each request before it is
// handled: the Host it names (so that a web page of another site cannot
// reach the server through a name of its own that resolves to this address)
// and the access token it carries: an Authorization header, or the page's
// cookie together with proof that the page itself sent it. Also the headers
// every reply carries.
#pragma once

#include "serve/http/HttpMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AccessPolicy {
    std::string token;
    uint32_t address = 0;   // the listen address, network order
    uint16_t port = 0;      // the listen port
    bool loopback = false;  // the listen address is in 127.0.0.0/8: "localhost" names it too
};

enum class AccessOutcome {
    Allowed,
    Denied,     // status 400, 401, 403 or 421, and the sentence why
    SetCookie,  // GET /?token=TOKEN with the right token: 303 to "/", the cookie set
};

struct AccessVerdict {
    AccessOutcome outcome = AccessOutcome::Allowed;
    int status = 0;  // the HTTP status when not allowed
    std::string sentence;
};

// The verdict on one request.
AccessVerdict CheckAccess(const HttpRequest& request, const AccessPolicy& policy);

// Whether a request's head carries this server's token, where CheckAccess
// looks for it: the printed address's, else the Authorization header's,
// else the page's cookie. The rest of CheckAccess's rules aside: the
// connection it came on is the token holder's.
bool ShowsToken(const HttpRequest& head, const AccessPolicy& policy);

// The reply for a verdict that is not Allowed: the JSON error (exit status
// 2: nothing was done) or the redirect that sets the cookie; without the
// headers every reply carries, added to it as to every other. Nothing for
// Allowed.
std::optional<HttpReply> VerdictReply(const AccessVerdict& verdict, const AccessPolicy& policy);

// Whether `given` is `token`, in a time that does not depend on where they
// differ. Never true for an empty token.
bool SameToken(std::string_view given, std::string_view token);

// The headers every reply carries: nothing is cached, nothing is sniffed,
// no address (with its token) leaves as a referrer.
std::vector<std::pair<std::string, std::string>> SecurityHeaders();
// The page files' Content-Security-Policy header: only the page's own files
// run, no inline script or style, no eval, no framing.
std::pair<std::string, std::string> PageSecurityPolicy();
