// serve's HTTP server on 127.0.0.1 (a port the system picks), against plain
// client sockets, with limits of milliseconds so that its timeouts show.
#include "serve/http/HttpServer.h"

#include "net/SocketHandle.h"
#include "serve/http/HttpAccess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a test waits for what must come; only a failing test waits so long.
constexpr auto Patience = 5s;

// Limits wide enough that none of the timeouts is reached in a normal test. A test about one limit
// starts from these, shortens that one and often lengthens the others, so that only the limit in
// question can explain a close.
HttpLimits TestLimits()
{
    HttpLimits limits = {};
    limits.bodyBytes = 1000;
    limits.headerBytes = 2000;
    limits.requestMs = 5000;
    limits.idleMs = 5000;
    // A minute, so that no keep-alive comment shows up in a stream unless a test asks for it.
    limits.keepAliveMs = 60000;
    limits.pendingEventBytes = 1 << 20;
    limits.handlerThreads = 2;
    limits.connections = {8, 8, 8, 8};
    limits.tokenMs = 5000;
    return limits;
}

// The tests of the transport's own work take every request head as showing
// the token; those of who is admitted ask for this header.
const std::string TokenHeader = "Authorization: Bearer right\r\n";

bool EveryHead(const HttpRequest&) { return true; }

// Compares the whole value, so a missing header, which reads as empty, does not count.
bool HeadWithToken(const HttpRequest& head) { return head.Header("authorization") == "Bearer right"; }

// The handler's side: echoes requests, serves an event stream at /events
// and holds requests for /wait until the gate opens.
class Site {
public:
    // The returned function keeps a pointer to this Site. Tests therefore declare the Site before
    // the server, so that the server is destroyed first.
    HttpHandler Handler()
    {
        return [this](const HttpRequest& request) { return Serve(request); };
    }
    // Returns a copy made under the lock, since handler threads write the field.
    HttpRequest LastRequest()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    // The sink of the stream's subscription, once a client has subscribed.
    EventSink WaitForSink()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // When the wait runs out the sink is still null and is returned so; the tests that go on
        // to use it assert it first.
        m_changed.wait_for(lock, Patience, [this] { return m_sink != nullptr; });
        return m_sink;
    }
    // With a limit of 0ms this only looks at the present state. The flag is not set back, so it
    // tells whether any subscription has been released so far.
    bool WaitReleased(Clock::duration limit = Patience)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_released; });
    }
    // Lets a test go on only once a handler is really blocked, not merely once its request was
    // sent.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [this] { return m_held > 0; });
    }
    // The gate stays open from here on, so later requests for /wait pass straight through.
    void OpenGate()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }

private:
    // What a subscription returns: releasing it unsubscribes.
    struct Subscription {
        explicit Subscription(Site& site) : m_site(site) {}
        // Runs when the last owner lets go of the subscription. It takes the mutex, so it must not
        // run on a thread that already holds it.
        ~Subscription()
        {
            const std::lock_guard<std::mutex> lock(m_site.m_mutex);
            m_site.m_sink = nullptr;
            m_site.m_released = true;
            m_site.m_changed.notify_all();
        }
        Site& m_site;
    };

    // Runs on the server's handler threads, possibly on two at once. The lock is a unique_lock
    // because waiting at the gate has to give it up.
    HttpReply Serve(const HttpRequest& request)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_last = request;
        HttpReply reply;
        reply.headers = SecurityHeaders();
        reply.headers.emplace_back("X-Path", request.Path());
        if (request.Path() == "/events") {
            // Serve only returns this function, it does not call it. The call comes after Serve
            // has released the mutex, which is why the function can take it again.
            reply.events = [this](EventSink sink) {
                const std::lock_guard<std::mutex> subscribing(m_mutex);
                // Only the latest sink is kept, so the tests that give events open a single
                // stream.
                m_sink = std::move(sink);
                m_changed.notify_all();
                return std::make_shared<Subscription>(*this);
            };
            return reply;
        }
        if (request.Path() == "/wait") {
            // Counted before the wait, so WaitHeld returns while this handler is still blocked.
            ++m_held;
            m_changed.notify_all();
            // The wait releases the mutex, so other requests can pass through Serve in the
            // meantime.
            m_changed.wait(lock, [this] { return m_gateOpen; });
        }
        const std::string x = request.Query("x").value_or("-");
        // Method, path, parameter and body, separated by spaces. A GET without parameter or body
        // therefore ends in a space, as in "GET /one - ".
        reply.body = request.method + " " + request.Path() + " " + x + " " + request.body;
        return reply;
    }

    // Guards all the fields below, which are shared between the test's thread and the server's. A
    // change that a test waits for is announced through m_changed.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    HttpRequest m_last;
    EventSink m_sink;
    bool m_released = false;
    int m_held = 0;
    bool m_gateOpen = false;
};

// An HttpServer on 127.0.0.1 run by a thread of its own.
class RunningServer {
public:
    RunningServer(HttpLimits limits, HttpHandler handler, TokenCheck showsToken = EveryHead)
        : m_server(limits, std::move(handler), std::move(showsToken))
    {
        // Port 0 lets the system pick a free one. Listening before the thread starts means that
        // Port() is known and clients can connect as soon as the constructor returns.
        const auto failure = m_server.Listen(htonl(INADDR_LOOPBACK), 0);
        EXPECT_FALSE(failure) << *failure;
        // Run asks the function again and again whether to stop, so setting the flag is enough to
        // end it.
        m_run = std::async(std::launch::async, [this] { m_server.Run([this] { return m_stopping.load(); }); });
    }
    // Makes each test with a server also check that the server stops in time.
    ~RunningServer() { EXPECT_TRUE(Stop()); }
    uint16_t Port() const { return m_server.Port(); }
    // Only sets the flag and does not wait, so a test can watch what happens while the server is
    // stopping.
    void AskToStop() { m_stopping = true; }
    // Does not consume the result, so it can be asked repeatedly.
    bool Returned(Clock::duration limit) { return m_run.wait_for(limit) == std::future_status::ready; }
    // Asks the server to stop; whether Run returned within Patience.
    bool Stop()
    {
        AskToStop();
        return Returned(Patience);
    }

private:
    HttpServer m_server;
    std::atomic<bool> m_stopping{false};
    // Declared last so that it is destroyed first: a future from std::async waits for its task,
    // and the task uses the two members above.
    std::future<void> m_run;
};

struct Reply {
    std::string head;  // the status line and the headers, each line ending in CR LF
    std::string body;

    std::string StatusLine() const { return head.substr(0, head.find("\r\n")); }
    // A header's value, nothing when there is none (the name in any case).
    std::optional<std::string> Header(const std::string& name) const
    {
        // `line` stands at the CR LF before the field to be read. The blank line at the end gives
        // an empty field without a colon, and after it line + 2 reaches the end of the head and
        // the loop stops. An empty head is not searched at all.
        std::size_t line = head.find("\r\n");
        while (line != std::string::npos && line + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", line + 2);
            const std::string field = head.substr(line + 2, end - line - 2);
            const std::size_t colon = field.find(':');
            // The colon must stand right after a name of the same length, so a longer name that
            // begins alike does not match. The casts are needed because tolower is undefined for
            // negative values.
            if (colon == name.size() && std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return field.substr(colon + 1 + (field[colon + 1] == ' ' ? 1 : 0));
            line = end;
        }
        return std::nullopt;
    }
};

// A client connection to the server, each wait bounded by Patience; from
// 127.0.0.1, or from another loopback address `source` (another peer).
class Client {
public:
    explicit Client(uint16_t port, int receiveBuffer = 0, const char* source = nullptr)
        : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // Must come before connect, as the size of the receive window is settled when the
        // connection is made.
        if (receiveBuffer > 0)
            ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (source) {
            // The port stays 0, so the system picks one; only the address matters, because the
            // server counts connections by peer.
            sockaddr_in local = {};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
                ADD_FAILURE() << "cannot bind to " << source;
        }
        sockaddr_in server = {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Recorded as a failure without leaving, since the ASSERT macros cannot be used in a
        // constructor.
        if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
            ADD_FAILURE() << "cannot connect to the server";
    }
    // False when the server has closed the connection.
    bool Send(const std::string& text)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test program. The first write after a close may still succeed, so the
        // tests that watch for one also call ClosedWithin.
        return ::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Reads until `text` has come; false when the connection closed first
    // or `limit` passed.
    bool ReadUntil(const std::string& text, Clock::duration limit = Patience)
    {
        // The deadline is fixed once, so data that trickles in does not extend it. The text found
        // stays in m_received.
        const auto deadline = Clock::now() + limit;
        while (m_received.find(text) == std::string::npos) {
            if (!ReceiveSome(deadline))
                return false;
        }
        return true;
    }
    // The next reply, its body as long as its Content-Length says (none
    // for HEAD); an empty head when the connection closed first.
    Reply ReadReply(bool head = false)
    {
        if (!ReadUntil("\r\n\r\n"))
            return {};
        Reply reply;
        const std::size_t end = m_received.find("\r\n\r\n") + 4;
        reply.head = m_received.substr(0, end);
        // Only this reply is taken out of the buffer. What follows it stays there, so replies that
        // arrive together can be read one by one.
        m_received.erase(0, end);
        // `head` is also given for event streams and for "100 Continue", whose heads are not
        // followed by a body of stated length.
        const std::size_t length = head ? 0 : std::stoul(reply.Header("Content-Length").value_or("0"));
        const auto deadline = Clock::now() + Patience;
        // Ends early when the connection closes or time runs out, and the body is then shorter
        // than announced.
        while (m_received.size() < length && ReceiveSome(deadline)) {
        }
        reply.body = m_received.substr(0, length);
        m_received.erase(0, length);
        return reply;
    }
    // Whether the server closes the connection within `limit`; what came
    // before is kept in Received().
    bool ClosedWithin(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        // Reading has to go on until the end, since a close is seen only after the data before it
        // has been taken.
        while (ReceiveSome(deadline)) {
        }
        return m_closed;
    }
    const std::string& Received() const { return m_received; }

private:
    bool ReceiveSome(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable = {m_socket, POLLIN, 0};
        // A negative timeout would make poll wait without end, so a deadline already passed is
        // caught first.
        if (m_closed || left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) != 1)
            return false;
        char buffer[65536];
        const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative count an error such as a reset; both count as
        // closed, and it stays that way.
        if (count <= 0) {
            m_closed = true;
            return false;
        }
        m_received.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    SocketHandle m_socket;
    std::string m_received;
    bool m_closed = false;
};

// `more` holds whole header lines, each with its own CR LF; the blank line that ends the head is
// added here.
std::string Get(const std::string& target, const std::string& more = "")
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + "\r\n";
}

}  // namespace

TEST(HttpServerTest, HandsTheRequestOverAndWritesTheReply)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    Client client(server.Port());
    ASSERT_TRUE(client.Send("POST /echo?x=%41+b HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Test: One\r\nx-TEST: two\r\n"
                            "Content-Length: 5\r\n\r\nhello"));
    const Reply reply = client.ReadReply();
    EXPECT_EQ(reply.StatusLine(), "HTTP/1.1 200 OK");
    // The handler sets no content type, so this is the default.
    EXPECT_EQ(reply.Header("Content-Type"), "application/json");
    // "POST /echo A b hello" has 20 characters: %41 is decoded to "A" and the plus to a space.
    EXPECT_EQ(reply.Header("Content-Length"), "20");
    EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
    EXPECT_EQ(reply.Header("X-Path"), "/echo");
    EXPECT_EQ(reply.body, "POST /echo A b hello");

    const HttpRequest request = site.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/echo?x=%41+b");
    // Names arrive in lower case, while values, repeats and order are kept. CheckAccess relies on
    // this form.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"host", "127.0.0.1"}, {"x-test", "One"}, {"x-test", "two"}, {"content-length", "5"}};
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.body, "hello");

    // HEAD: the length of the body it would get, and no body: the next
    // reply follows at once.
    ASSERT_TRUE(client.Send("HEAD /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + Get("/second")));
    // Told that no body follows. Otherwise it would take the first 13 characters of the next reply
    // for one.
    const Reply head = client.ReadReply(true);
    EXPECT_EQ(head.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(head.Header("Content-Length"), "13");
    EXPECT_EQ(client.ReadReply().body, "GET /second - ");
}

TEST(HttpServerTest, KeepsTheConnectionUntilTheClientSaysClose)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    Client client(server.Port());
    ASSERT_TRUE(client.Send(Get("/one")));
    EXPECT_EQ(client.ReadReply().body, "GET /one - ");
    ASSERT_TRUE(client.Send(Get("/two")));
    EXPECT_EQ(client.ReadReply().body, "GET /two - ");
    // Sent together, answered in order.
    ASSERT_TRUE(client.Send(Get("/three") + Get("/four")));
    EXPECT_EQ(client.ReadReply().body, "GET /three - ");
    EXPECT_EQ(client.ReadReply().body, "GET /four - ");

    ASSERT_TRUE(client.Send(Get("/last", "Connection: close\r\n")));
    const Reply last = client.ReadReply();
    EXPECT_EQ(last.body, "GET /last - ");
    EXPECT_EQ(last.Header("Connection"), "close");
    EXPECT_TRUE(client.ClosedWithin(Patience));
    // Nothing may follow the last reply before the close.
    EXPECT_EQ(client.Received(), "");
}

TEST(HttpServerTest, RefusesBodiesBeyondTheLimitAsTheyGrow)
{
    const std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: 190 is 400 bytes and c8 is 200. Two of the large and one of the
    // small make exactly 1000, the limit, and a third large one brings the sum to 1200.
    const std::string chunk400 = "190\r\n" + std::string(400, 'c') + "\r\n";
    const std::string chunk200 = "c8\r\n" + std::string(200, 'c') + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // A Content-Length of 1001 is refused before any of the body is sent, and a client that asks
    // first gets 413 in place of "100 Continue". Chunks announce no total, so there the limit can
    // only be noticed as they add up.
    const Case cases[] = {
        {"the limit", head + "Content-Length: 1000\r\n\r\n" + std::string(1000, 'b'), 200},
        {"beyond, said at once", head + "Content-Length: 1001\r\n\r\n", 413},
        {"beyond, and waiting to send it", head + "Content-Length: 5000\r\nExpect: 100-continue\r\n\r\n", 413},
        {"chunks up to the limit", chunked + chunk400 + chunk400 + chunk200 + "0\r\n\r\n", 200},
        {"chunks beyond", chunked + chunk400 + chunk400 + chunk400 + "0\r\n\r\n", 413},
    };
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each row, because a refusal closes the one it came on.
        Client client(server.Port());
        ASSERT_TRUE(client.Send(c.request));
        const Reply reply = client.ReadReply();
        if (c.status == 200) {
            EXPECT_EQ(reply.StatusLine(), "HTTP/1.1 200 OK");
            const char filler = c.request.find("chunked") != std::string::npos ? 'c' : 'b';
            EXPECT_EQ(reply.body, "POST /echo - " + std::string(1000, filler));
            continue;
        }
        EXPECT_EQ(reply.StatusLine(), "HTTP/1.1 413 Payload Too Large");
        EXPECT_EQ(reply.body, R"({"error":"The request's body is larger than 1000 bytes.","status":2})");
        EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
        EXPECT_TRUE(client.ClosedWithin(Patience));
    }
}

TEST(HttpServerTest, LetsAClientThatAsksSendItsBody)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    Client client(server.Port());
    ASSERT_TRUE(client.Send("PUT /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n"
                            "Expect: 100-continue\r\n\r\n"));
    // Compares the whole interim reply, which is a status line and a blank line without any
    // header.
    EXPECT_EQ(client.ReadReply(true).head, "HTTP/1.1 100 Continue\r\n\r\n");
    // The final reply must wait for the body, so nothing else may have come yet.
    EXPECT_EQ(client.Received(), "");
    ASSERT_TRUE(client.Send("body"));
    EXPECT_EQ(client.ReadReply().body, "PUT /echo - body");
}

TEST(HttpServerTest, AnswersMalformedRequestsAndCloses)
{
    struct Case {
        const char* name;
        std::string request;
        std::string statusLine;
        std::string body;
    };
    const std::string bad = R"({"error":"The request is not valid HTTP/1.1.","status":2})";
    // The last row is valid HTTP, but its 2500 characters go past the 2000 allowed for the header,
    // so it gets a status and a sentence of its own.
    const Case cases[] = {
        {"no request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request", bad},
        {"a header without a colon", Get("/", "No colon\r\n"), "HTTP/1.1 400 Bad Request", bad},
        {"a length that is no number", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: x\r\n\r\n",
         "HTTP/1.1 400 Bad Request", bad},
        {"a bad chunk", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "HTTP/1.1 400 Bad Request", bad},
        {"a header beyond the limit", Get("/", "X-Big: " + std::string(2500, 'h') + "\r\n"),
         "HTTP/1.1 431 Request Header Fields Too Large",
         R"({"error":"The request's header is larger than 2000 bytes.","status":2})"},
    };
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.Port());
        ASSERT_TRUE(client.Send(c.request));
        const Reply reply = client.ReadReply();
        EXPECT_EQ(reply.StatusLine(), c.statusLine);
        EXPECT_EQ(reply.Header("Connection"), "close");
        // In an ordinary reply the handler adds these headers. These requests are refused before
        // it is asked, so the server has to add them itself.
        for (const auto& [name, value] : SecurityHeaders())
            EXPECT_EQ(reply.Header(name), value) << name;
        EXPECT_EQ(reply.body, c.body);
        EXPECT_TRUE(client.ClosedWithin(Patience));
    }
}

// A request trickling in a byte at a time for longer than requestMs is
// closed unanswered, though the connection is never idle for long.
TEST(HttpServerTest, ClosesARequestThatDoesNotArriveWholeInTime)
{
    HttpLimits limits = TestLimits();
    // With the idle limit at a minute, only this one can close the connection during the test.
    limits.requestMs = 300;
    limits.idleMs = 60000;
    Site site;
    RunningServer server(limits, site.Handler());
    Client client(server.Port());
    ASSERT_TRUE(client.Send("GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    bool closed = false;
    // ClosedWithin also sets the pace, about one byte every 50 ms. The close is due after some six
    // bytes, and the bound of 100 ends the test after about five seconds if it does not come.
    for (int i = 0; i < 100 && !closed; ++i)
        closed = !client.Send("s") || client.ClosedWithin(50ms);
    EXPECT_TRUE(closed);
    EXPECT_EQ(client.Received(), "");
}

TEST(HttpServerTest, ClosesAConnectionLeftIdle)
{
    HttpLimits limits = TestLimits();
    // Applies both to a connection that waits after a reply and to one that has sent nothing at
    // all, hence the two clients. The request limit is set high to keep it out of play.
    limits.idleMs = 300;
    limits.requestMs = 60000;
    Site site;
    RunningServer server(limits, site.Handler());
    Client afterRequest(server.Port());
    Client neverUsed(server.Port());
    ASSERT_TRUE(afterRequest.Send(Get("/one")));
    EXPECT_EQ(afterRequest.ReadReply().body, "GET /one - ");
    EXPECT_TRUE(afterRequest.ClosedWithin(Patience));
    EXPECT_TRUE(neverUsed.ClosedWithin(Patience));
    EXPECT_EQ(neverUsed.Received(), "");
}

TEST(HttpServerTest, StreamsEventsInOrderUntilTheClientCloses)
{
    HttpLimits limits = TestLimits();
    // Short enough that keep-alive comments can fall between the events, which must not be
    // disturbed by them.
    limits.keepAliveMs = 50;
    Site site;
    RunningServer server(limits, site.Handler());
    std::string events;
    {
        Client client(server.Port());
        ASSERT_TRUE(client.Send(Get("/events")));
        const EventSink sink = site.WaitForSink();
        ASSERT_TRUE(sink);
        // Some events may be given before the stream's header is out.
        for (int i = 0; i < 200; ++i) {
            // The blank line ends an event, and the running number makes a lost or swapped one
            // visible.
            const std::string event = "event: n\ndata: {\"i\":" + std::to_string(i) + "}\n\n";
            sink(event);
            events += event;
        }
        const Reply head = client.ReadReply(true);
        EXPECT_EQ(head.StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_EQ(head.Header("Content-Type"), "text/event-stream");
        EXPECT_EQ(head.Header("Connection"), "close");
        // A stream has no length known beforehand; its end is the closing of the connection.
        EXPECT_EQ(head.Header("Content-Length"), std::nullopt);
        EXPECT_EQ(head.Header("X-Path"), "/events");
        // The events, in order, with keep-alive comments between them and
        // after them.
        ASSERT_TRUE(client.ReadUntil("data: {\"i\":199}\n\n: keep-alive\n\n"));
        std::string received = client.Received();
        // The comment is 14 characters long with its two line ends. Once all are removed, the rest
        // must equal what was given, so no event was lost, repeated or split.
        for (std::size_t at; (at = received.find(": keep-alive\n\n")) != std::string::npos;)
            received.erase(at, 14);
        EXPECT_EQ(received, events);
        // Still subscribed while the client is open. The end of the block closes it, and only then
        // may the release follow.
        EXPECT_FALSE(site.WaitReleased(0ms));
    }
    EXPECT_TRUE(site.WaitReleased());
}

// Noticed by the connection itself, not by the next write failing.
TEST(HttpServerTest, ReleasesTheSubscriptionWhenTheClientCloses)
{
    Site site;
    // No event is given here and the keep-alive limit is a minute, so no write could reveal that
    // the client has gone.
    RunningServer server(TestLimits(), site.Handler());
    {
        Client client(server.Port());
        ASSERT_TRUE(client.Send(Get("/events")));
        ASSERT_TRUE(site.WaitForSink());
        EXPECT_EQ(client.ReadReply(true).Header("Content-Type"), "text/event-stream");
        EXPECT_FALSE(site.WaitReleased(0ms));
    }
    EXPECT_TRUE(site.WaitReleased());
}

TEST(HttpServerTest, ClosesAStreamWhoseClientDoesNotRead)
{
    HttpLimits limits = TestLimits();
    limits.pendingEventBytes = 64 * 1024;
    limits.idleMs = 60000;
    Site site;
    RunningServer server(limits, site.Handler());
    // A small receive buffer, so that the data the client does not read backs up in the server
    // sooner.
    Client client(server.Port(), 4096);
    ASSERT_TRUE(client.Send(Get("/events")));
    const EventSink sink = site.WaitForSink();
    ASSERT_TRUE(sink);
    EXPECT_EQ(client.ReadReply(true).Header("Content-Type"), "text/event-stream");
    const std::string event = "event: n\ndata: \"" + std::string(16 * 1024, 'e') + "\"\n\n";
    bool released = false;
    // The system's own buffers fill before the server's queue does, so the number of events needed
    // is not known. The loop gives up to 4096 of about 16 KB and stops at the release.
    for (int i = 0; i < 4096 && !released; ++i) {
        sink(event);
        released = site.WaitReleased(1ms);
    }
    EXPECT_TRUE(released);
}

TEST(HttpServerTest, ClosesConnectionsBeyondTheLimitAtOnce)
{
    HttpLimits limits = TestLimits();
    limits.connections.total = 2;
    Site site;
    RunningServer server(limits, site.Handler());
    // Held by pointer so that this connection can be closed in the middle of the test.
    auto first = std::make_unique<Client>(server.Port());
    Client second(server.Port());
    // The replies prove that the server has taken both connections before the third one comes.
    for (Client* client : {first.get(), &second}) {
        ASSERT_TRUE(client->Send(Get("/in")));
        EXPECT_EQ(client->ReadReply().body, "GET /in - ");
    }
    Client third(server.Port());
    // The connect itself succeeds, because the system completes it; the server then closes without
    // a reply.
    EXPECT_TRUE(third.ClosedWithin(Patience));
    EXPECT_EQ(third.Received(), "");

    // Once a connection has gone, another one is taken.
    first.reset();
    bool served = false;
    // The server needs a moment to notice the close, so early attempts may still be turned away
    // and are repeated until the deadline.
    for (const auto deadline = Clock::now() + Patience; !served && Clock::now() < deadline;) {
        Client next(server.Port());
        served = next.Send(Get("/next")) && next.ReadReply().body == "GET /next - ";
    }
    EXPECT_TRUE(served);
}

// Only the token deadline can close these: their requests are answered and
// they are never idle for long.
TEST(HttpServerTest, ClosesAConnectionThatHasNotShownTheTokenInTime)
{
    HttpLimits limits = TestLimits();
    limits.tokenMs = 300;
    limits.idleMs = 60000;
    limits.requestMs = 60000;
    Site site;
    RunningServer server(limits, site.Handler(), HeadWithToken);
    // Four clients: one sends nothing, one sends whole requests without the token, one sends a
    // head that does not end, and one shows the token at once.
    Client silent(server.Port());
    Client tokenless(server.Port());
    Client trickling(server.Port());
    Client holder(server.Port());
    ASSERT_TRUE(holder.Send(Get("/one", TokenHeader)));
    EXPECT_EQ(holder.ReadReply().body, "GET /one - ");
    // A head with the token that does not come whole shows nothing.
    ASSERT_TRUE(trickling.Send("GET /one HTTP/1.1\r\nHost: 127.0.0.1\r\n" + TokenHeader + "X-Slow: "));
    bool tokenlessClosed = false;
    bool tricklingClosed = false;
    for (int i = 0; i < 100 && !(tokenlessClosed && tricklingClosed); ++i) {
        // Once a client is closed it is not used again, as the first operand already decides. The
        // two waits of 25 ms keep both connections busy.
        tokenlessClosed = tokenlessClosed || !tokenless.Send(Get("/tick")) || tokenless.ClosedWithin(25ms);
        tricklingClosed = tricklingClosed || !trickling.Send("s") || trickling.ClosedWithin(25ms);
    }
    EXPECT_TRUE(tokenlessClosed);
    // The request was answered although it lacked the token. At this level the check only bounds
    // how long a connection may stay; refusing requests is left to the handler.
    EXPECT_NE(tokenless.Received().find("GET /tick - "), std::string::npos);
    EXPECT_TRUE(tricklingClosed);
    EXPECT_EQ(trickling.Received(), "");
    EXPECT_TRUE(silent.ClosedWithin(Patience));
    // The token holder's connection stays, past the deadline.
    ASSERT_TRUE(holder.Send(Get("/two")));
    // This request came without the token header. Showing it once is enough for the rest of the
    // connection.
    EXPECT_EQ(holder.ReadReply().body, "GET /two - ");
}

// Peers on other loopback addresses: 127.0.0.2 and .3 flood, .4 holds the token.
TEST(HttpServerTest, ConnectionsWithoutTheTokenHaveAShareOfTheirOwn)
{
    HttpLimits limits = TestLimits();
    // Connections without the token may be two for a peer and four in all, which the steps below
    // fill one after another.
    limits.connections = {8, 4, 2, 4};
    limits.tokenMs = 60000;
    limits.idleMs = 60000;
    Site site;
    RunningServer server(limits, site.Handler(), HeadWithToken);
    Client a1(server.Port(), 0, "127.0.0.2");
    Client a2(server.Port(), 0, "127.0.0.2");
    Client a3(server.Port(), 0, "127.0.0.2");
    EXPECT_TRUE(a3.ClosedWithin(Patience));  // beyond .2's share
    Client b1(server.Port(), 0, "127.0.0.3");
    // With this one, .2 and .3 hold two each and the four places are taken.
    Client b2(server.Port(), 0, "127.0.0.3");
    // The share in all is full: the token holder's connection takes the
    // place of the oldest of the peer holding the most.
    Client holder(server.Port(), 0, "127.0.0.4");
    // The new connection has not shown its token yet, so it needs a place like any other. Peers .2
    // and .3 are level at two, and a1 is the oldest of them.
    EXPECT_TRUE(a1.ClosedWithin(Patience));
    ASSERT_TRUE(holder.Send(Get("/in", TokenHeader)));
    EXPECT_EQ(holder.ReadReply().body, "GET /in - ");
    // It no longer counts in the share: one more fills it, the next takes a place.
    Client c1(server.Port(), 0, "127.0.0.5");
    Client c2(server.Port(), 0, "127.0.0.5");
    // Left without the token were a2, b1 and b2. c1 makes four, and for c2 a place is taken from
    // .3, which holds two, the older being b1.
    EXPECT_TRUE(b1.ClosedWithin(Patience));
    for (Client* open : {&a2, &b2, &c1, &c2})
        EXPECT_FALSE(open->ClosedWithin(200ms));
    ASSERT_TRUE(holder.Send(Get("/still")));
    EXPECT_EQ(holder.ReadReply().body, "GET /still - ");
}

TEST(HttpServerTest, AnEventStreamBeyondThePeersLimitEndsItsOldest)
{
    HttpLimits limits = TestLimits();
    limits.connections.streamsPerPeer = 2;
    Site site;
    RunningServer server(limits, site.Handler());
    std::vector<std::unique_ptr<Client>> streams;
    for (const char* source : {"127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.1"}) {
        streams.push_back(std::make_unique<Client>(server.Port(), 0, source));
        ASSERT_TRUE(streams.back()->Send(Get("/events")));
        EXPECT_EQ(streams.back()->ReadReply(true).Header("Content-Type"), "text/event-stream");
    }
    // The newest stream is let in and the oldest makes room, so a page that is loaded again is not
    // locked out by its former streams.
    EXPECT_TRUE(streams[0]->ClosedWithin(Patience));
    EXPECT_TRUE(site.WaitReleased());
    for (std::size_t i = 1; i < streams.size(); ++i)
        EXPECT_FALSE(streams[i]->ClosedWithin(200ms)) << i;
}

TEST(HttpServerTest, HandlersRunSideBySide)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    Client held(server.Port());
    ASSERT_TRUE(held.Send(Get("/wait")));
    // Without this wait the second request might be handled before the first has blocked, and the
    // test would show nothing.
    ASSERT_TRUE(site.WaitHeld());
    Client other(server.Port());
    ASSERT_TRUE(other.Send(Get("/echo")));
    // With a single handler thread this request would wait behind the held one and the read would
    // run out of time.
    EXPECT_EQ(other.ReadReply().body, "GET /echo - ");
    // Also needed for the end of the test, since the server cannot stop while a handler is
    // blocked.
    site.OpenGate();
    EXPECT_EQ(held.ReadReply().body, "GET /wait - ");
}

// Run waits for the handler still at work, whose reply goes out, closes
// every connection and releases every subscription before it returns.
TEST(HttpServerTest, RunEndsOnceStoppingWithEveryConnectionClosed)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    Client idle(server.Port());
    ASSERT_TRUE(idle.Send(Get("/echo")));
    EXPECT_EQ(idle.ReadReply().body, "GET /echo - ");
    Client stream(server.Port());
    ASSERT_TRUE(stream.Send(Get("/events")));
    ASSERT_TRUE(site.WaitForSink());
    // Optional, so that this client can be closed before the test asks whether Run has returned.
    std::optional<Client> held(server.Port());
    ASSERT_TRUE(held->Send(Get("/wait")));
    ASSERT_TRUE(site.WaitHeld());

    server.AskToStop();
    EXPECT_TRUE(idle.ClosedWithin(Patience));
    EXPECT_TRUE(stream.ClosedWithin(Patience));
    // The idle connection and the stream are closed by now, so only the handler at the gate can be
    // holding Run back.
    EXPECT_FALSE(server.Returned(300ms));
    site.OpenGate();
    // The request being handled still gets its reply, then the close.
    EXPECT_TRUE(held->ClosedWithin(Patience));
    const std::string& received = held->Received();
    // The client did not ask for this; the server says it because it is stopping.
    EXPECT_NE(received.find("\r\nConnection: close\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), "GET /wait - ");
    held.reset();
    EXPECT_TRUE(server.Returned(Patience));
    // Asked with no waiting time, because the release must have happened before Run returned.
    EXPECT_TRUE(site.WaitReleased(0ms));
}

TEST(HttpServerTest, SaysWhyItCannotListen)
{
    Site site;
    RunningServer server(TestLimits(), site.Handler());
    // Does not get a thread, as it is not meant to get past Listen.
    HttpServer second(TestLimits(), site.Handler(), EveryHead);
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(second.Listen(htonl(INADDR_LOOPBACK), server.Port()),
              "Cannot listen on 127.0.0.1:" + port + ": Address already in use.");
    // After a failed Listen the port reads as 0.
    EXPECT_EQ(second.Port(), 0);
}
