// sondar-cli's JSON-RPC exchange against a peer on a loopback address of the
// test's own (the whole of 127.0.0.0/8 is local), on the configuration port.
#include "engine/JsonExchange.h"

#include "config/NetworkSettings.h"

#include "engine/WorkStop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>
#include <string>
#include <thread>

namespace {

// The stop of work that nobody stops.
const WorkStop Running;

// Serve reads until it holds at least this many bytes (66), so a request a test sends must not be
// shorter, or the peer keeps waiting for the rest.
const std::string Request = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

// 127.X.Y.Z from the process id and a counter, so that runs side by side
// do not meet.
uint32_t OwnLoopbackAddress()
{
    static unsigned counter = 0;
    const unsigned pid = static_cast<unsigned>(::getpid());
    return htonl(127u << 24 | (100 + pid % 100) << 16 | (pid / 100 % 250) << 8 | (1 + counter++ % 250));
}

// Takes one connection, reads the request, then answers with `reply`
// (nothing: closes at once), or, when `silent`, waits until the client
// has gone.
class Peer {
public:
    // The constructor returns with the socket already listening, so a test may connect at once:
    // the backlog holds the connection until Serve accepts it.
    Peer(std::string reply, bool silent = false) : m_address(OwnLoopbackAddress())
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        local.sin_port = htons(JsonRpcPort);
        local.sin_addr.s_addr = m_address;
        const int enable = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &enable, sizeof enable);
        // ADD_FAILURE records the failure and goes on, because the ASSERT macros return from the
        // function and cannot be used in a constructor.
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(m_listener, 1) != 0)
            ADD_FAILURE() << "cannot listen on the loopback address";
        // `reply` is captured by copy, since the thread outlives the constructor's parameters. It
        // starts last, when the members it uses are set.
        m_thread = std::thread([this, reply, silent] { Serve(reply, silent); });
    }
    ~Peer()
    {
        // The thread must be joined before the listener it polls is closed, and destroying a
        // joinable std::thread would end the process.
        Finish();
        ::close(m_listener);
    }
    uint32_t Address() const { return m_address; }
    // The address the client's connection came from (after Finish).
    uint32_t Source() const { return m_source; }
    // Waits until the peer is done, and returns what the client sent.
    const std::string& Finish()
    {
        // May be called more than once, as the destructor calls it again after a test did. The
        // join is also what makes m_received and m_source readable without a lock: Serve writes
        // them on its own thread.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void Serve(const std::string& reply, bool silent)
    {
        pollfd waiting = {m_listener, POLLIN, 0};
        // Without a client the thread gives up after 5 s, so Finish cannot wait forever here. What
        // was received then stays empty and the source stays 0.
        if (::poll(&waiting, 1, 5000) != 1)
            return;
        sockaddr_in source = {};
        socklen_t length = sizeof source;
        const int connection = ::accept(m_listener, reinterpret_cast<sockaddr*>(&source), &length);
        m_source = source.sin_addr.s_addr;
        char buffer[4096];
        // TCP may deliver the request in pieces, so they are gathered until the length of Request
        // is reached. A client that closes without sending gives a count of 0 and leaves
        // m_received empty, which is how tests see that a request was held back.
        while (m_received.size() < Request.size()) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            m_received.append(buffer, static_cast<std::size_t>(count));
        }
        // A silent peer ignores `reply` and blocks until the client closes, so the client has to
        // end the wait by its own time limit.
        if (silent)
            ::recv(connection, buffer, sizeof buffer, 0);  // until the client closes
        else if (!reply.empty())
            ::send(connection, reply.data(), reply.size(), 0);
        ::close(connection);
    }

    uint32_t m_address;
    int m_listener = -1;
    std::string m_received;
    // Network byte order; 0 until a connection has been accepted.
    uint32_t m_source = 0;
    std::thread m_thread;
};

struct AnswerCase {
    const char* name;
    std::string reply;
    std::string answer;
};

// The zero byte case gives its length, 15 (7 + 1 + 7), because a std::string made from the literal
// alone would end at the zero. The last case sends 500 bytes more than the limit and expects
// exactly MaxAnswerBytes of them, with no failure reported.
TEST(JsonExchangeTest, KeepsOneAnswerUpToItsFirstZeroByteAndTheBufferSize)
{
    const AnswerCase cases[] = {
        {"a JSON text", R"({"jsonrpc":"2.0","result":"ok","id":1257})", R"({"jsonrpc":"2.0","result":"ok","id":1257})"},
        {"a zero byte inside", std::string("{\"a\":1}\0{\"b\":2}", 15), "{\"a\":1}"},
        {"more than the buffer", std::string(MaxAnswerBytes + 500, 'x'), std::string(MaxAnswerBytes, 'x')},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        JsonExchange exchange(ExchangeLimits{}, Running);
        ExchangeAnswer answer;
        {
            // The peer lives in a block of its own, so its thread is joined before the answer is
            // checked.
            Peer peer(c.reply);
            answer = exchange(peer.Address(), Request);
        }
        EXPECT_EQ(answer.text, c.answer);
        EXPECT_EQ(answer.failure, "");
    }
}

TEST(JsonExchangeTest, TheRequestGoesOutAsItsBytesAlone)
{
    JsonExchange exchange(ExchangeLimits{}, Running);
    Peer peer("{}");
    exchange(peer.Address(), Request);
    // A terminating zero or line break arriving with the request would be kept in m_received too,
    // and make it longer than Request.
    EXPECT_EQ(peer.Finish(), Request);
}

struct FailureCase {
    const char* name;
    // When false no Peer is made, and `silent` has no effect.
    bool listening;
    bool silent;
    std::string failure;
};

// The three cases fail at different stages: connecting, reading a connection closed early, and
// waiting. Each must leave the text empty and put its reason in `failure`.
TEST(JsonExchangeTest, EveryFailureGivesAnEmptyAnswerAndSaysWhy)
{
    const FailureCase cases[] = {
        {"nothing listens", false, false, "refused the connection to port 2353"},
        {"closed without an answer", true, false, "closed the connection without answering"},
        {"never answers", true, true, "did not answer within 0.2 s"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second limit is the wait for an answer: 200 ms is the "0.2 s" of the last case's
        // message.
        JsonExchange exchange(ExchangeLimits{ConnectLimitMs, 200}, Running);
        const auto start = std::chrono::steady_clock::now();
        // Starts with values no exchange gives, so the checks below show that both texts were
        // really replaced.
        ExchangeAnswer answer{"unset", "unset", std::nullopt};
        if (c.listening) {
            Peer peer("", c.silent);
            answer = exchange(peer.Address(), Request);
        } else {
            answer = exchange(OwnLoopbackAddress(), Request);
        }
        // Taken after the peer's block has ended, so it includes joining its thread. A client that
        // kept the connection to the silent peer open would hang there.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(answer.text, "");
        EXPECT_EQ(answer.failure, c.failure);
        EXPECT_LT(elapsed, std::chrono::seconds(3));  // a hang, not a speed goal
        // The lower bound shows that the client waited out its whole limit and did not give up
        // early.
        if (c.silent) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(200));
        }
    }
}

struct PathCase {
    const char* name;
    std::optional<Failure> checked;  // what the path's check says
    std::string received;            // what the device gets
    std::string text;                // the answer
};

// The path's check is called twice: with false before connecting and with true once connected. The
// request and the "sending" callback come after the second call, and only if it returned no
// Failure.
TEST(JsonExchangeTest, AlongAPathTheRequestLeavesFromItsAddressOnlyOnceTheCheckPasses)
{
    const Failure moved{ExitStatus::NotSafelyReached, "The entry holds another MAC address."};
    const PathCase cases[] = {
        {"the check passes", std::nullopt, Request, "{}"},
        {"the check fails", moved, "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate call from the peer's own, so the source differs from the address connected to
        // and must come from the path.
        const uint32_t source = OwnLoopbackAddress();
        std::vector<std::string> steps;
        // The check passes before the connection; on it, it says c.checked.
        const ExchangePath path{source, {}, [&](bool connected) {
                                    steps.push_back(connected ? "check" : "precheck");
                                    return connected ? c.checked : std::nullopt;
                                }, {}};
        Peer peer("{}");
        const ExchangeAnswer answer =
            JsonExchange(ExchangeLimits{}, Running, path)(peer.Address(), Request, [&] { steps.push_back("sending"); });
        // Finish has to come first: it joins the thread that sets what Source returns.
        EXPECT_EQ(peer.Finish(), c.received);
        EXPECT_EQ(peer.Source(), source);  // the connection was made either way, from the path's address
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(answer.stopped.has_value(), c.checked.has_value());
        if (answer.stopped) {
            EXPECT_EQ(answer.stopped->sentence, c.checked->sentence);
        }
        // When the check fails on the connection, "sending" must be missing, not merely come
        // later.
        const std::vector<std::string> expected =
            c.checked ? std::vector<std::string>{"precheck", "check"}
                      : std::vector<std::string>{"precheck", "check", "sending"};
        EXPECT_EQ(steps, expected);
    }
}

// This check is the path's last member and takes no argument. It guards requests that alter the
// device, the writes and the reboot, while reading the settings goes out without it.
TEST(JsonExchangeTest, TheChangeCheckRunsRightBeforeEveryRequestButTheRead)
{
    const Failure moved{ExitStatus::NotSafelyReached, "Another device answered."};
    struct Case {
        const char* name;
        std::string request;
        // The read case holds a Failure as well: if the check were asked there, the exchange would
        // stop and the peer would get nothing.
        std::optional<Failure> checked;
        bool asked;     // whether the change check ran
        bool received;  // whether the peer got the request
    };
    const Case cases[] = {
        {"a read is not checked", ReadSettingsRequest, moved, false, true},
        {"a write that passes", FormatWriteRequest(0, "10.1.2.3", "255.255.255.0", "10.1.2.1"), std::nullopt, true, true},
        {"a write that fails", FormatWriteRequest(1, "", "", ""), moved, true, false},
        {"a reboot that fails", RebootRequest, moved, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        ExchangePath path{OwnLoopbackAddress(), {}, {}, [&] {
                              asked = true;
                              return c.checked;
                          }};
        Peer peer("{}");
        const ExchangeAnswer answer = JsonExchange(ExchangeLimits{}, Running, path)(peer.Address(), c.request);
        // A failed check leaves the peer with an empty text, not with part of the request.
        EXPECT_EQ(peer.Finish(), c.received ? c.request : "");
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(answer.stopped.has_value(), !c.received);
        if (answer.stopped) {
            EXPECT_EQ(answer.stopped->status, ExitStatus::NotSafelyReached);
        }
    }
}

TEST(JsonExchangeTest, AfterAStopNoExchangeStarts)
{
    // A stop of its own, since Ask changes it and Running is shared by the other tests.
    WorkStop stop;
    stop.Ask();
    bool checked = false;
    const ExchangePath path{0, {}, [&](bool) {
                                checked = true;
                                return std::optional<Failure>();
                            }, {}};
    // Nothing listens there: a connection tried would be refused.
    const ExchangeAnswer answer = JsonExchange(ExchangeLimits{}, stop, path)(OwnLoopbackAddress(), Request);
    // ASSERT ends the test here if `stopped` is empty, because the next line reads through it.
    ASSERT_TRUE(answer.stopped);
    EXPECT_EQ(answer.stopped->status, ExitStatus::Interrupted);
    // The text tells a stopped exchange from a refused connection, which is what an attempt to
    // connect to this address would have given.
    EXPECT_EQ(answer.failure, "was not sent the request");
    EXPECT_FALSE(checked);
}

}  // namespace
