/*
 * Decides whether a request may be handled and builds the reply when it may not. CheckAccess looks
 * at the Host first, then at a token in the address, and leaves the Authorization header and the
 * cookies to TokenVerdict; VerdictReply turns the result into an error or a redirect that sets the
 * cookie. ShowsToken walks the same places for a token in the same order but answers only yes or
 * no, so a change to where tokens are looked for belongs in both.
 */
#include "serve/http/HttpAccess.h"

#include "engine/ExitStatus.h"
#include "discovery/Ipv4Address.h"

#include <algorithm>

namespace {

const char CookieName[] = "sondar_token";
const char OpenPrinted[] = ": open the address that sondar-cli serve printed.";

AccessVerdict Denied(int status, std::string sentence)
{
    return {AccessOutcome::Denied, status, std::move(sentence)};
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The Host header names the listen address and port; "localhost" stands for
// a loopback address. Without a port it means port 80, as browsers send it.
bool NamesServer(std::string_view host, const AccessPolicy& policy)
{
    std::vector<std::string> names = {DottedText(policy.address)};
    if (policy.loopback)
        names.emplace_back("localhost");
    const std::string port = ":" + std::to_string(policy.port);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return EqualIgnoringCase(host, name + port) || (policy.port == 80 && EqualIgnoringCase(host, name));
    });
}

// The token of "Bearer TOKEN" (the scheme in any case), nothing for another
// scheme.
std::optional<std::string_view> BearerToken(std::string_view authorization)
{
    const std::string_view scheme = "bearer ";
    // The scheme includes its space, so "Bearer" alone is no match, while "Bearer   abc" gives abc
    // after trimming.
    if (authorization.size() < scheme.size() || !EqualIgnoringCase(authorization.substr(0, scheme.size()), scheme))
        return std::nullopt;
    return Trimmed(authorization.substr(scheme.size()));
}

// Every value of the cookie, from every Cookie header.
std::vector<std::string> CookieTokens(const HttpRequest& request)
{
    std::vector<std::string> tokens;
    for (const std::string& header : request.Headers("cookie")) {
        std::string_view rest = header;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            // For "a=1; sondar_token=abc" the first round skips a=1, and trimming removes the
            // space before the second name. Without a semicolon the position is npos, and substr
            // takes all that is left.
            const std::string_view pair = Trimmed(rest.substr(0, semicolon));
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            const std::size_t equals = pair.find('=');
            if (equals != std::string_view::npos && pair.substr(0, equals) == CookieName)
                tokens.emplace_back(pair.substr(equals + 1));
        }
    }
    return tokens;
}

// The token of the printed address (GET /?token=TOKEN), the page's first
// request; nothing for any other request.
std::optional<std::string> AddressToken(const HttpRequest& request)
{
    if (request.method != "GET" || request.Path() != "/")
        return std::nullopt;
    // An empty token in "/?token=" still counts as present, so CheckAccess refuses it and does not
    // consult the cookie.
    return request.Query("token");
}

// A cookie goes with every request the browser makes to this server, also
// those another site's page causes; what only the page's own script does
// shows that the page sent it.
AccessVerdict SameOriginProof(const HttpRequest& request)
{
    if (request.Header("x-sondar-page") != "1")
        return Denied(403, "The request was not sent by the page: it lacks the header X-Sondar-Page: 1.");
    // A request without an Origin header passes this step, as any_of is false for an empty list;
    // an Origin of "null" does not. The comparison can rely on Host because CheckAccess has
    // already matched it to the server.
    const auto origins = request.Headers("origin");
    const std::string ownOrigin = "http://" + request.Header("host");
    if (std::any_of(origins.begin(), origins.end(), [&](const std::string& origin) { return origin != ownOrigin; }))
        return Denied(403, "The request comes from a page of another origin.");
    const auto sites = request.Headers("sec-fetch-site");
    // Browsers send none for what the user started directly, such as a typed address; same-site
    // and cross-site are refused.
    const auto foreignSite = [](const std::string& site) { return site != "same-origin" && site != "none"; };
    if (std::any_of(sites.begin(), sites.end(), foreignSite))
        return Denied(403, "The request comes from a page of another site.");
    return {};
}

AccessVerdict TokenVerdict(const HttpRequest& request, const AccessPolicy& policy)
{
    const std::string authorization = request.Header("authorization");
    // An Authorization header that is not empty decides alone: a wrong one is refused even when a
    // right cookie comes with it. A right one needs no SameOriginProof, because browsers do not
    // attach a bearer token by themselves.
    if (!authorization.empty()) {
        const auto bearer = BearerToken(authorization);
        if (!bearer)
            return Denied(401, "The Authorization header is not \"Bearer TOKEN\".");
        if (!SameToken(*bearer, policy.token))
            return Denied(401, "The access token is not this server's" + std::string(OpenPrinted));
        return {};
    }
    const std::vector<std::string> cookies = CookieTokens(request);
    if (cookies.empty())
        return Denied(401, "The request carries no access token" + std::string(OpenPrinted));
    // One right value is enough, since a browser can send several cookies of one name, set for
    // different paths.
    const auto right = [&](const std::string& cookie) { return SameToken(cookie, policy.token); };
    if (std::none_of(cookies.begin(), cookies.end(), right))
        return Denied(401, "The access token is not this server's" + std::string(OpenPrinted));
    // These methods pass on the cookie alone, so a handler that changes something must not do it
    // on GET or HEAD.
    if (request.method == "GET" || request.method == "HEAD")
        return {};
    return SameOriginProof(request);
}

}  // namespace

AccessVerdict CheckAccess(const HttpRequest& request, const AccessPolicy& policy)
{
    const std::vector<std::string> hosts = request.Headers("host");
    if (hosts.empty())
        return Denied(400, "The request has no Host header.");
    // Header gives only the first value, so a second Host would otherwise go unchecked.
    if (hosts.size() > 1)
        return Denied(400, "The request has more than one Host header.");
    if (!NamesServer(hosts.front(), policy))
        return Denied(421, "This server answers only requests for " + DottedText(policy.address) + ":" +
                               std::to_string(policy.port) + ".");
    if (const auto token = AddressToken(request)) {
        if (!SameToken(*token, policy.token))
            return Denied(401, "The access token is not this server's" + std::string(OpenPrinted));
        return {AccessOutcome::SetCookie, 303, {}};
    }
    return TokenVerdict(request, policy);
}

bool ShowsToken(const HttpRequest& head, const AccessPolicy& policy)
{
    // A wrong token in the address gives false without a look at the other places, as in
    // CheckAccess.
    if (const auto token = AddressToken(head))
        return SameToken(*token, policy.token);
    const std::string authorization = head.Header("authorization");
    if (!authorization.empty()) {
        const auto bearer = BearerToken(authorization);
        return bearer && SameToken(*bearer, policy.token);
    }
    const std::vector<std::string> cookies = CookieTokens(head);
    return std::any_of(cookies.begin(), cookies.end(),
                       [&](const std::string& cookie) { return SameToken(cookie, policy.token); });
}

std::optional<HttpReply> VerdictReply(const AccessVerdict& verdict, const AccessPolicy& policy)
{
    if (verdict.outcome == AccessOutcome::Allowed)
        return std::nullopt;
    if (verdict.outcome == AccessOutcome::Denied) {
        HttpReply reply = ErrorReply(verdict.status, ExitCode(ExitStatus::BadInput), verdict.sentence);
        if (verdict.status == 401)
            reply.headers.emplace_back("WWW-Authenticate", "Bearer");
        return reply;
    }
    // The token leaves the address bar, and the cookie is for this server's
    // own pages only: no script reads it, no other site's request sends it.
    HttpReply reply;
    reply.status = 303;
    reply.contentType.clear();
    reply.headers.emplace_back("Location", "/");
    reply.headers.emplace_back("Set-Cookie",
                               std::string(CookieName) + "=" + policy.token + "; Path=/; HttpOnly; SameSite=Strict");
    return reply;
}

bool SameToken(std::string_view given, std::string_view token)
{
    // Every byte of the longer text is compared, with no early end, so that
    // the time taken does not tell how much of a guess was right.
    const std::size_t length = std::max(given.size(), token.size());
    // Missing bytes count as 0 below, so the lengths have to be compared separately: otherwise
    // "abc" followed by a NUL byte would equal "abc".
    unsigned difference = given.size() == token.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        const unsigned b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0u;
        difference |= a ^ b;
    }
    // Two empty texts leave difference at 0, so the last test is what keeps an empty token, as
    // NewAccessToken gives on failure, from matching.
    return difference == 0 && !token.empty();
}

std::vector<std::pair<std::string, std::string>> SecurityHeaders()
{
    return {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
}

std::pair<std::string, std::string> PageSecurityPolicy()
{
    // frame-ancestors, base-uri and form-action do not fall back to default-src, so each has to be
    // stated. The data: scheme is allowed for images only.
    return {"Content-Security-Policy",
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
            "frame-ancestors 'none'; base-uri 'none'; form-action 'self'"};
}
