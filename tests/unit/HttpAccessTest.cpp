// Who may use serve: the Host a request names, its access token, and the
// page's proof that the page itself sent a request that changes something.
#include "serve/http/HttpAccess.h"

#include "discovery/Ipv4Address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// 64 characters long, which the cases with substr(0, 63) count on to drop exactly the last one. It
// must stay above the constants built from it, as those are initialized in the order they are
// written.
const std::string Token = "5f0c3a9e8d7b6a5f4e3d2c1b0a9f8e7d6c5b4a3f2e1d0c9b8a7f6e5d4c3b2a10";

// The address is dereferenced unchecked, so it has to be valid dotted text.
AccessPolicy Policy(const char* address, uint16_t port, bool loopback)
{
    return {Token, *ParseDottedText(address), port, loopback};
}

// Three ways of listening: on loopback, where "localhost" is also accepted as the Host, on a LAN
// address, and on port 80, which a Host may leave out.
const AccessPolicy Loopback = Policy("127.0.0.1", 8023, true);
const AccessPolicy Lan = Policy("10.0.0.1", 8023, false);
const AccessPolicy Port80 = Policy("10.0.0.1", 80, false);

using Headers = std::vector<std::pair<std::string, std::string>>;

// Header names are in lower case here, the form in which the server hands them to its handler.
const std::pair<std::string, std::string> LoopbackHost = {"host", "127.0.0.1:8023"};
const std::pair<std::string, std::string> Bearer = {"authorization", "Bearer " + Token};
const std::pair<std::string, std::string> Cookie = {"cookie", "sondar_token=" + Token};
// The header by which the page proves that it sent a request itself; the value must be exactly
// "1".
const std::pair<std::string, std::string> PageHeader = {"x-sondar-page", "1"};

// One request and the verdict expected for it. The policy is a reference to one of the constants
// above, which outlive the tables.
struct Case {
    const char* name;
    const AccessPolicy& policy;
    const char* method;
    std::string target;
    Headers headers;
    AccessOutcome outcome;
    int status;  // 0 when allowed
};

// Builds the request directly, without a server or a socket, so that only the access rules are
// under test.
void Check(const Case& c)
{
    HttpRequest request;
    request.method = c.method;
    request.target = c.target;
    request.headers = c.headers;
    const AccessVerdict verdict = CheckAccess(request, c.policy);
    EXPECT_EQ(verdict.outcome, c.outcome) << c.name;
    EXPECT_EQ(verdict.status, c.status) << c.name;
    // A denial must carry a sentence to show the client, and the other two outcomes must not carry
    // one.
    EXPECT_EQ(verdict.sentence.empty(), c.outcome != AccessOutcome::Denied) << c.name << ": " << verdict.sentence;
}

// Short names that keep the rows of the tables readable.
constexpr AccessOutcome Allowed = AccessOutcome::Allowed;
constexpr AccessOutcome Denied = AccessOutcome::Denied;
constexpr AccessOutcome SetCookie = AccessOutcome::SetCookie;

}  // namespace

TEST(HttpAccessTest, TheHostMustNameTheListenAddressAndPort)
{
    const Case cases[] = {
        {"no Host", Loopback, "GET", "/api/devices", {Bearer}, Denied, 400},
        {"two Hosts", Loopback, "GET", "/api/devices", {LoopbackHost, LoopbackHost, Bearer}, Denied, 400},
        {"a name of another site", Loopback, "GET", "/api/devices", {{"host", "evil.example:8023"}, Bearer}, Denied,
         421},
        {"another port", Loopback, "GET", "/api/devices", {{"host", "127.0.0.1:8024"}, Bearer}, Denied, 421},
        {"another loopback address", Loopback, "GET", "/api/devices", {{"host", "127.0.0.2:8023"}, Bearer}, Denied,
         421},
        {"no port", Loopback, "GET", "/api/devices", {{"host", "127.0.0.1"}, Bearer}, Denied, 421},
        {"the address", Loopback, "GET", "/api/devices", {LoopbackHost, Bearer}, Allowed, 0},
        {"localhost for loopback", Loopback, "GET", "/api/devices", {{"host", "localhost:8023"}, Bearer}, Allowed, 0},
        {"localhost in capitals", Loopback, "GET", "/api/devices", {{"host", "LocalHost:8023"}, Bearer}, Allowed, 0},
        {"localhost elsewhere", Lan, "GET", "/api/devices", {{"host", "localhost:8023"}, Bearer}, Denied, 421},
        {"the LAN address", Lan, "GET", "/api/devices", {{"host", "10.0.0.1:8023"}, Bearer}, Allowed, 0},
        {"port 80 left out", Port80, "GET", "/api/devices", {{"host", "10.0.0.1"}, Bearer}, Allowed, 0},
        {"port 80 given", Port80, "GET", "/api/devices", {{"host", "10.0.0.1:80"}, Bearer}, Allowed, 0},
        // The Host is checked before the token: a foreign page learns nothing.
        {"a foreign Host with the token link", Loopback, "GET", "/?token=" + Token, {{"host", "evil.example:8023"}},
         Denied, 421},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(HttpAccessTest, TheTokenComesAsBearerCookieOrTheLinkThatSetsTheCookie)
{
    // An Authorization header decides alone: when it is wrong, a right cookie beside it does not
    // help. The link works only as a GET of "/", and a wrong token in it is refused even with a
    // right cookie. Cookies are split at semicolons, with or without a space after them, may be
    // spread over several headers, and must match by their whole name.
    const Case cases[] = {
        {"no token", Loopback, "GET", "/api/devices", {LoopbackHost}, Denied, 401},
        {"Bearer", Loopback, "GET", "/api/devices", {LoopbackHost, Bearer}, Allowed, 0},
        {"bearer in lower case", Loopback, "GET", "/", {LoopbackHost, {"authorization", "bearer " + Token}}, Allowed,
         0},
        {"a wrong Bearer", Loopback, "GET", "/", {LoopbackHost, {"authorization", "Bearer " + Token + "0"}}, Denied,
         401},
        {"a shorter Bearer", Loopback, "GET", "/", {LoopbackHost, {"authorization", "Bearer " + Token.substr(1)}},
         Denied, 401},
        {"another scheme", Loopback, "GET", "/", {LoopbackHost, {"authorization", "Basic " + Token}}, Denied, 401},
        {"Bearer alone", Loopback, "GET", "/", {LoopbackHost, {"authorization", "Bearer"}}, Denied, 401},
        {"a wrong Bearer beside the cookie", Loopback, "GET", "/",
         {LoopbackHost, {"authorization", "Bearer x"}, Cookie}, Denied, 401},
        {"the cookie", Loopback, "GET", "/api/devices", {LoopbackHost, Cookie}, Allowed, 0},
        {"the cookie for HEAD", Loopback, "HEAD", "/", {LoopbackHost, Cookie}, Allowed, 0},
        {"the cookie among others", Loopback, "GET", "/",
         {LoopbackHost, {"cookie", "a=1; sondar_token=" + Token + ";b=2"}}, Allowed, 0},
        {"the cookie in a second header", Loopback, "GET", "/", {LoopbackHost, {"cookie", "a=1"}, Cookie}, Allowed, 0},
        {"a wrong cookie", Loopback, "GET", "/", {LoopbackHost, {"cookie", "sondar_token=" + Token.substr(0, 63)}},
         Denied, 401},
        {"the token under another cookie name", Loopback, "GET", "/", {LoopbackHost, {"cookie", "token=" + Token}},
         Denied, 401},
        {"the link", Loopback, "GET", "/?token=" + Token, {LoopbackHost}, SetCookie, 303},
        {"the link among parameters", Loopback, "GET", "/?a=1&token=" + Token, {LoopbackHost}, SetCookie, 303},
        {"the link with a wrong token", Loopback, "GET", "/?token=" + Token + "f", {LoopbackHost, Cookie}, Denied, 401},
        {"the link with an empty token", Loopback, "GET", "/?token=", {LoopbackHost}, Denied, 401},
        {"the token on another page", Loopback, "GET", "/page.js?token=" + Token, {LoopbackHost}, Denied, 401},
        {"the token posted", Loopback, "POST", "/?token=" + Token, {LoopbackHost}, Denied, 401},
    };
    for (const Case& c : cases)
        Check(c);
}

// Another site's page can make the browser send the cookie, but not the
// page's own header, nor its Origin or Sec-Fetch-Site.
TEST(HttpAccessTest, ACookieChangesSomethingOnlyWithTheSameOriginProof)
{
    const Case cases[] = {
        {"POST with the cookie alone", Loopback, "POST", "/api/search", {LoopbackHost, Cookie}, Denied, 403},
        {"POST with the page header", Loopback, "POST", "/api/search", {LoopbackHost, Cookie, PageHeader}, Allowed, 0},
        {"PUT with it", Loopback, "PUT", "/api/devices/00-1A-2B-3C-4D-5E/settings", {LoopbackHost, Cookie, PageHeader},
         Allowed, 0},
        {"DELETE without it", Loopback, "DELETE", "/api/apply/1", {LoopbackHost, Cookie}, Denied, 403},
        {"another value", Loopback, "POST", "/api/search", {LoopbackHost, Cookie, {"x-sondar-page", "0"}}, Denied, 403},
        {"the own Origin", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"origin", "http://127.0.0.1:8023"}}, Allowed, 0},
        {"the own Origin by localhost", Loopback, "POST", "/api/search",
         {{"host", "localhost:8023"}, Cookie, PageHeader, {"origin", "http://localhost:8023"}}, Allowed, 0},
        {"an Origin by the other name", Loopback, "POST", "/api/search",
         {{"host", "localhost:8023"}, Cookie, PageHeader, {"origin", "http://127.0.0.1:8023"}}, Denied, 403},
        {"another Origin", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"origin", "http://evil.example"}}, Denied, 403},
        {"Origin null", Loopback, "POST", "/api/search", {LoopbackHost, Cookie, PageHeader, {"origin", "null"}},
         Denied, 403},
        {"https Origin", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"origin", "https://127.0.0.1:8023"}}, Denied, 403},
        {"same-origin", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"sec-fetch-site", "same-origin"}}, Allowed, 0},
        {"none", Loopback, "POST", "/api/search", {LoopbackHost, Cookie, PageHeader, {"sec-fetch-site", "none"}},
         Allowed, 0},
        {"same-site", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"sec-fetch-site", "same-site"}}, Denied, 403},
        {"cross-site", Loopback, "POST", "/api/search",
         {LoopbackHost, Cookie, PageHeader, {"sec-fetch-site", "cross-site"}}, Denied, 403},
        {"Bearer needs no proof", Loopback, "POST", "/api/search", {LoopbackHost, Bearer, {"origin", "null"}}, Allowed,
         0},
        {"GET needs no proof", Loopback, "GET", "/api/devices",
         {LoopbackHost, Cookie, {"sec-fetch-site", "cross-site"}}, Allowed, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// What makes a connection the token holder's: the token where the access
// check looks for it, whatever else that check then refuses.
TEST(HttpAccessTest, ShowsTokenFindsTheTokenWhereTheAccessCheckTakesIt)
{
    // These rows carry no status, since the answer is only yes or no. They differ from the access
    // check in two places: the cookie without the page's proof and the token with a foreign Host
    // both count as showing the token, though CheckAccess denies them.
    const struct {
        const char* name;
        const char* method;
        std::string target;
        Headers headers;
        bool shows;
    } cases[] = {
        {"nothing", "GET", "/api/devices", {LoopbackHost}, false},
        {"Bearer", "GET", "/api/devices", {LoopbackHost, Bearer}, true},
        {"bearer in lower case", "GET", "/", {LoopbackHost, {"authorization", "bearer " + Token}}, true},
        {"a wrong Bearer", "GET", "/", {LoopbackHost, {"authorization", "Bearer " + Token + "0"}}, false},
        {"the token in another scheme", "GET", "/", {LoopbackHost, {"authorization", "Basic " + Token}}, false},
        {"a wrong Bearer beside the cookie", "GET", "/", {LoopbackHost, {"authorization", "Bearer x"}, Cookie}, false},
        {"the cookie", "GET", "/api/devices", {LoopbackHost, Cookie}, true},
        {"the cookie among others", "GET", "/", {LoopbackHost, {"cookie", "a=1; sondar_token=" + Token}}, true},
        {"a wrong cookie", "GET", "/", {LoopbackHost, {"cookie", "sondar_token=" + Token.substr(1)}}, false},
        {"the cookie without the page's proof", "POST", "/api/search", {LoopbackHost, Cookie}, true},
        {"the link", "GET", "/?token=" + Token, {LoopbackHost}, true},
        {"the link with a wrong token beside the cookie", "GET", "/?token=x", {LoopbackHost, Cookie}, false},
        {"the token on another page", "GET", "/page.js?token=" + Token, {LoopbackHost}, false},
        {"the token posted", "POST", "/?token=" + Token, {LoopbackHost}, false},
        {"the token with a foreign Host", "GET", "/api/devices", {{"host", "evil.example:8023"}, Bearer}, true},
    };
    for (const auto& c : cases) {
        // Only the request line and the headers are filled in; the answer must not depend on a
        // body.
        HttpRequest head;
        head.method = c.method;
        head.target = c.target;
        head.headers = c.headers;
        EXPECT_EQ(ShowsToken(head, Loopback), c.shows) << c.name;
    }
}

TEST(HttpAccessTest, RepliesToTheVerdicts)
{
    // An allowed request has no reply of its own, so the result is empty.
    EXPECT_FALSE(VerdictReply({AccessOutcome::Allowed, 0, {}}, Loopback));

    const auto cookie = VerdictReply({AccessOutcome::SetCookie, 303, {}}, Loopback);
    // Ends the test here when there is no reply, since the lines below dereference it.
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->status, 303);
    EXPECT_EQ(cookie->body, "");
    // HttpOnly keeps scripts from reading the cookie, and SameSite=Strict keeps the browser from
    // sending it with requests that come from other sites.
    const std::string setCookie = "sondar_token=" + Token + "; Path=/; HttpOnly; SameSite=Strict";
    // The redirect goes to "/" without the query, so the token leaves the address bar and later
    // requests carry it as the cookie.
    EXPECT_EQ(cookie->headers, (Headers{{"Location", "/"}, {"Set-Cookie", setCookie}}));

    const auto denied = VerdictReply({AccessOutcome::Denied, 401, "The request carries no access token."}, Loopback);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->status, 401);
    EXPECT_EQ(denied->contentType, "application/json");
    // The "status" in the body is separate from the HTTP status: 2 here, in a reply with 401.
    EXPECT_EQ(denied->body, R"({"error":"The request carries no access token.","status":2})");
    // A 401 has to name the scheme by which a client can authenticate.
    EXPECT_EQ(denied->headers, (Headers{{"WWW-Authenticate", "Bearer"}}));

    const auto foreign = VerdictReply({AccessOutcome::Denied, 421, "Elsewhere."}, Loopback);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 421);
    // The challenge belongs to 401 alone; with 421 a token would not help, so no header is added.
    EXPECT_EQ(foreign->headers, Headers{});
}

TEST(HttpAccessTest, SameTokenComparesWholeTexts)
{
    struct Case {
        std::string given;
        std::string token;
        bool same;
    };
    // The rows differ in length, in the last character or in the first, so a comparison that stops
    // early or looks at a prefix would fail one of them. Two empty texts do not match either: a
    // missing token must not be satisfied by a request that brings none. The text with a NUL is
    // given its length of 4, as a plain literal would end at the NUL.
    const Case cases[] = {
        {Token, Token, true},
        {Token + "0", Token, false},
        {Token.substr(0, 63), Token, false},
        {Token.substr(0, 63) + "1", Token, false},
        {"1" + Token.substr(1), Token, false},
        {"", Token, false},
        {"", "", false},
        {std::string("ab\0d", 4), "abcd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameToken(c.given, c.token), c.same) << c.given << " / " << c.token;
}

// The page's policy: only the page's own files run and style it; no inline
// script or style, no eval, no framing by another page.
TEST(HttpAccessTest, ThePagePolicyAllowsOnlyThePagesOwnFiles)
{
    // A header's name and its value, to be added to a reply as they are.
    const auto [name, policy] = PageSecurityPolicy();
    EXPECT_EQ(name, "Content-Security-Policy");
    // The whole text is compared, so a source added to any directive has to be added here too.
    // Only images may also come from data: addresses.
    EXPECT_EQ(policy, "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                      "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
}
