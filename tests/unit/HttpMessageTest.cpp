// serve's request as its handler reads it, and its JSON error replies.
#include "serve/http/HttpMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The target stays encoded, as it arrives from the client; Path and Query do the decoding.
HttpRequest RequestFor(const std::string& target)
{
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    return request;
}

}  // namespace

TEST(HttpMessageTest, PathIsTheTargetBeforeTheQueryDecoded)
{
    struct Case {
        const char* target;
        const char* path;
    };
    // The query is cut off before decoding. "/%3F?x=%3F" therefore gives "/?", where decoding
    // first would cut at the wrong question mark. A broken escape is copied as it stands and
    // decoding goes on after it.
    const Case cases[] = {
        {"/", "/"},
        {"/api/devices", "/api/devices"},
        {"/api/apply?dry_run=1", "/api/apply"},
        {"/api/devices/00%2d1A-2B-3C-4D-5E/settings", "/api/devices/00-1A-2B-3C-4D-5E/settings"},
        {"/a%20b+c", "/a b+c"},        // '+' is a space only in a query
        {"/100%", "/100%"},            // a '%' without two hex digits stays
        {"/%4", "/%4"},
        {"/%zz%41", "/%zzA"},
        {"/%3F?x=%3F", "/?"},          // an encoded '?' is part of the path
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestFor(c.target).Path(), c.path) << c.target;
}

TEST(HttpMessageTest, QueryGivesTheFirstParameterOfThatNameDecoded)
{
    struct Case {
        const char* target;
        const char* name;
        std::optional<std::string> value;
    };
    // A parameter without a value gives an empty text, and one that is absent gives nullopt. The
    // name is decoded too, and only the first "=" separates it from the value. In "a%2Bb+c" the
    // plus becomes a space while the encoded one stays a plus.
    const Case cases[] = {
        {"/api/apply?dry_run=1", "dry_run", "1"},
        {"/?token=abc&token=def", "token", "abc"},
        {"/?x=1&token=a%2Bb+c", "token", "a+b c"},
        {"/?dry_run", "dry_run", ""},
        {"/?dry_run=", "dry_run", ""},
        {"/?to%6Ben=v", "token", "v"},
        {"/?x=a=b", "x", "a=b"},
        {"/?&&x=2&", "x", "2"},
        {"/api/apply", "dry_run", std::nullopt},
        {"/?dry_run_x=1&xdry_run=1", "dry_run", std::nullopt},
        {"/?", "x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestFor(c.target).Query(c.name), c.value) << c.target << " " << c.name;
}

TEST(HttpMessageTest, HeaderGivesTheFirstOfItsName)
{
    HttpRequest request = RequestFor("/");
    request.headers = {{"host", "127.0.0.1:8023"}, {"cookie", "a=1"}, {"cookie", "b=2"}};
    EXPECT_EQ(request.Header("cookie"), "a=1");
    EXPECT_EQ(request.Headers("cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    // An absent header reads as an empty text, so a caller who must know whether it was sent has
    // to ask Headers.
    EXPECT_EQ(request.Header("origin"), "");
    EXPECT_TRUE(request.Headers("origin").empty());
}

TEST(HttpMessageTest, ErrorReplyIsTheJsonOfTheSentenceAndTheExitStatus)
{
    // 404 becomes the HTTP status and 6 goes into the body. The quotes in the sentence must be
    // escaped there.
    const HttpReply reply = ErrorReply(404, 6, "No device 00-1A-2B-3C-4D-5E answered \"find\".");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_EQ(reply.body, R"({"error":"No device 00-1A-2B-3C-4D-5E answered \"find\".","status":6})");
    // Without an events function the reply is an ordinary one with a body, not a stream.
    EXPECT_FALSE(reply.events);
}
