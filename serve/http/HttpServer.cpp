#include "serve/http/HttpServer.h"

#include "engine/ExitStatus.h"
#include "discovery/Ipv4Address.h"
#include "serve/http/HttpAccess.h"
#include "serve/http/HttpPlatform.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;
// Everything runs on the one io_context: its own executor type, rather than
// Asio's default polymorphic one, makes the program smaller.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                                         Executor>;

// How often Run asks whether to stop.
constexpr std::chrono::milliseconds StopPollInterval(100);
// After a failed accept (no file descriptors left, say), the next waits this long.
constexpr std::chrono::milliseconds AcceptRetryDelay(100);
// What the wait for a request reads at most; the parser reads the rest.
constexpr std::size_t FirstReadBytes = 4096;
const std::string KeepAliveComment = ": keep-alive\n\n";
const std::string ContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

class Connection;

// What the server's parts share; alive until Run has returned. All but the
// handler and the pool are the network thread's.
struct ServerShared {
    ServerShared(HttpLimits limitsIn, HttpHandler handlerIn, TokenCheck showsTokenIn)
        : limits(limitsIn), handler(std::move(handlerIn)), showsToken(std::move(showsTokenIn)), table(limits.connections)
    {
    }

    HttpLimits limits;
    HttpHandler handler;
    TokenCheck showsToken;
    asio::io_context io;
    asio::thread_pool* pool = nullptr;  // Run's
    ConnectionTable table;
    std::map<ConnectionId, std::weak_ptr<Connection>> connections;  // those the table holds
};

// A request's method, target and headers (names in lower case), no body.
HttpRequest HeadOf(const http::request<http::string_body>& message)
{
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    return request;
}

HttpRequest ToRequest(http::request<http::string_body>&& message)
{
    HttpRequest request = HeadOf(message);
    request.body = std::move(message.body());
    return request;
}

// The peer's IPv4 address (network order); nothing when the connection is
// already gone.
std::optional<std::uint32_t> PeerAddress(const Socket& socket)
{
    error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error || !peer.address().is_v4())
        return std::nullopt;
    const auto bytes = peer.address().to_v4().to_bytes();
    std::uint32_t address = 0;
    std::memcpy(&address, bytes.data(), sizeof address);
    return address;
}

// The reply's status line and headers; the body only with `withBody` (not
// for HEAD). Without `length`, no Content-Length: an event stream's text
// runs until the connection closes.
std::shared_ptr<Response> ToResponse(HttpReply&& reply, bool keepAlive, bool withBody, bool length)
{
    auto response = std::make_shared<Response>();
    response->version(11);
    response->result(static_cast<unsigned>(reply.status));
    if (!reply.contentType.empty())
        response->set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers)
        response->insert(name, value);
    response->keep_alive(keepAlive);
    response->body() = std::move(reply.body);
    if (length)
        response->prepare_payload();
    if (!withBody)
        response->body().clear();
    return response;
}

// Why the parser refused a request, as a status and a sentence; nothing
// when the connection just ended or timed out (no one to answer).
std::optional<std::pair<int, std::string>> ParseFailure(const error_code& error, const HttpLimits& limits)
{
    if (error == http::error::body_limit)
        return std::make_pair(413, "The request's body is larger than " + std::to_string(limits.bodyBytes) + " bytes.");
    if (error == http::error::header_limit)
        return std::make_pair(431,
                              "The request's header is larger than " + std::to_string(limits.headerBytes) + " bytes.");
    if (error == http::error::end_of_stream || error == http::error::partial_message ||
        error.category() != http::make_error_code(http::error::bad_target).category())
        return std::nullopt;
    return std::make_pair(400, std::string("The request is not valid HTTP/1.1."));
}

// One client's connection: requests read one at a time, each handled on
// the pool and answered in order; or, once a reply is an event stream, its
// events until either side closes. Everything but the handler runs on the
// network thread.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Socket socket, ServerShared& shared, ConnectionId id)
        : m_socket(std::move(socket)),
          m_shared(shared),
          m_id(id),
          m_deadline(shared.io.get_executor()),
          m_tokenDeadline(shared.io.get_executor()),
          m_keepAlive(shared.io.get_executor())
    {
    }

    void Start();
    // Ends the connection at once; what is still under way ends with it.
    void Close();
    // Ends the connection as the server stops: a request being handled
    // still gets its reply (Connection: close) before it closes, so that no
    // client is left without knowing what became of what it asked.
    void Stop();

private:
    void WaitForRequest();
    void ReadHeader();
    void OnHeader(const error_code& error);
    void CheckToken();
    void ReadBody();
    void Handle(HttpRequest request);
    void Reply(HttpReply reply, std::shared_ptr<void> subscription);
    void Fail(const error_code& error);
    void WriteReply(HttpReply reply, bool keepAlive);
    void WriteResponse(std::shared_ptr<Response> response, bool eventStream);
    void CloseWhenTaken();
    void StartEventStream(HttpReply reply, std::shared_ptr<void> subscription);
    void OpenEventStream();
    void WatchForClose();
    void SendKeepAlive();
    void QueueEvent(const std::string& text);
    void WriteEvents();
    EventSink NewEventSink();
    void Arm(unsigned ms);

    Socket m_socket;
    ServerShared& m_shared;
    const ConnectionId m_id;  // in the table
    Timer m_deadline;         // closes the connection when it expires
    Timer m_tokenDeadline;    // closes it unless a request head has shown the token by then
    bool m_showedToken = false;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    bool m_headOnly = false;
    bool m_keepAliveAsked = false;
    bool m_closed = false;
    bool m_busy = false;      // a request is being handled, or its reply written
    bool m_stopping = false;  // the server stops: no request after this one
    std::array<char, 512> m_scratch = {};  // what a client sends that is not read as a request
    // An event stream's: the text not yet handed to the socket, the text
    // being written, and what keeps its events coming.
    Timer m_keepAlive;
    std::shared_ptr<void> m_subscription;
    std::string m_pending;
    std::string m_writing;
    bool m_streaming = false;  // its header is written: events may follow
};

// Closes the connection `id` the table let go, if it is still open.
void CloseConnection(ServerShared& shared, ConnectionId id)
{
    const auto found = shared.connections.find(id);
    if (found == shared.connections.end())
        return;
    if (const auto connection = found->second.lock())
        connection->Close();
}

void Connection::Start()
{
    m_tokenDeadline.expires_after(std::chrono::milliseconds(m_shared.limits.tokenMs));
    m_tokenDeadline.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error && !self->m_showedToken)
            self->Close();
    });
    WaitForRequest();
}

void Connection::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    error_code ignored;
    m_socket.close(ignored);
    m_deadline.cancel();
    m_tokenDeadline.cancel();
    m_keepAlive.cancel();
    m_subscription.reset();
    m_shared.table.Closed(m_id);
    m_shared.connections.erase(m_id);
}

void Connection::Stop()
{
    m_stopping = true;
    if (!m_busy)
        Close();
}

// A read or write that completed just before the connection closed still
// has its handler run, which goes on to the next step: a timer armed then
// would hold the server's stop for its whole length.
void Connection::Arm(unsigned ms)
{
    if (m_closed)
        return;
    m_deadline.expires_after(std::chrono::milliseconds(ms));
    m_deadline.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error)
            self->Close();
    });
}

// A kept-alive connection may wait idleMs for its next request; once its
// first byte is in, the whole request must follow within requestMs.
void Connection::WaitForRequest()
{
    m_parser.emplace();
    m_parser->body_limit(m_shared.limits.bodyBytes);
    const std::size_t headerLimit = std::numeric_limits<std::uint32_t>::max();
    m_parser->header_limit(static_cast<std::uint32_t>(std::min(m_shared.limits.headerBytes, headerLimit)));
    if (m_buffer.size() > 0) {
        ReadHeader();
        return;
    }
    Arm(m_shared.limits.idleMs);
    m_socket.async_read_some(m_buffer.prepare(FirstReadBytes),
                             [self = shared_from_this()](const error_code& error, std::size_t count) {
                                 self->m_buffer.commit(count);
                                 if (error)
                                     self->Close();
                                 else
                                     self->ReadHeader();
                             });
}

void Connection::ReadHeader()
{
    Arm(m_shared.limits.requestMs);
    auto self = shared_from_this();
    http::async_read_header(m_socket, m_buffer, *m_parser,
                            [self](const error_code& error, std::size_t) { self->OnHeader(error); });
}

// A client that waits for leave to send its body (curl does, for large
// ones) gets it at once rather than after a timeout of its own.
void Connection::OnHeader(const error_code& error)
{
    if (error)
        return Fail(error);
    CheckToken();
    if (m_parser->is_done() || !boost::beast::iequals(m_parser->get()[http::field::expect], "100-continue"))
        return ReadBody();
    auto self = shared_from_this();
    asio::async_write(m_socket, asio::buffer(ContinueLine), [self](const error_code& failure, std::size_t) {
        if (failure)
            return self->Close();
        self->ReadBody();
    });
}

// The first head that shows the token makes the connection the token
// holder's for as long as it lasts.
void Connection::CheckToken()
{
    if (m_showedToken || !m_shared.showsToken(HeadOf(m_parser->get())))
        return;
    m_showedToken = true;
    m_tokenDeadline.cancel();
    m_shared.table.ShowedToken(m_id);
}

void Connection::ReadBody()
{
    auto done = [self = shared_from_this()](const error_code& error, std::size_t) {
        if (error)
            return self->Fail(error);
        self->m_deadline.cancel();
        auto message = self->m_parser->release();
        self->m_keepAliveAsked = message.keep_alive();
        self->m_headOnly = message.method() == http::verb::head;
        self->Handle(ToRequest(std::move(message)));
    };
    if (m_parser->is_done())
        done(error_code(), 0);
    else
        http::async_read(m_socket, m_buffer, *m_parser, std::move(done));
}

void Connection::Handle(HttpRequest request)
{
    if (m_closed)
        return;
    m_busy = true;
    asio::post(*m_shared.pool, [self = shared_from_this(), request = std::move(request)] {
        HttpReply reply = self->m_shared.handler(request);
        std::shared_ptr<void> subscription;
        if (reply.events)
            subscription = reply.events(self->NewEventSink());
        asio::post(self->m_shared.io, [self, reply = std::move(reply), subscription]() mutable {
            self->Reply(std::move(reply), std::move(subscription));
        });
    });
}

// Events may come from any thread, also before the stream's header is
// written; they reach the connection on the network thread, in the order
// they were given. Once the connection is gone they are dropped.
EventSink Connection::NewEventSink()
{
    return [weak = weak_from_this(), &io = m_shared.io](const std::string& text) {
        asio::post(io, [weak, text] {
            if (const auto self = weak.lock())
                self->QueueEvent(text);
        });
    };
}

void Connection::Reply(HttpReply reply, std::shared_ptr<void> subscription)
{
    if (m_closed)
        return;
    if (m_stopping && reply.events)
        return Close();
    if (reply.events && !m_headOnly)
        return StartEventStream(std::move(reply), std::move(subscription));
    if (reply.events)
        reply.contentType = "text/event-stream";
    WriteReply(std::move(reply), m_keepAliveAsked && !m_stopping);
}

void Connection::Fail(const error_code& error)
{
    if (m_closed)
        return;
    const auto failure = ParseFailure(error, m_shared.limits);
    if (!failure)
        return Close();
    HttpReply reply = ErrorReply(failure->first, ExitCode(ExitStatus::BadInput), failure->second);
    reply.headers = SecurityHeaders();
    m_headOnly = false;
    WriteReply(std::move(reply), false);
}

void Connection::WriteReply(HttpReply reply, bool keepAlive)
{
    WriteResponse(ToResponse(std::move(reply), keepAlive, !m_headOnly, true), false);
}

// One write of the status line, the headers and the body for every reply,
// so that the program holds Beast's writing code once; the client has
// idleMs to take it. Then the next request; or the close; or, for an event
// stream, its events.
void Connection::WriteResponse(std::shared_ptr<Response> response, bool eventStream)
{
    Arm(m_shared.limits.idleMs);
    auto self = shared_from_this();
    http::async_write(m_socket, *response, [self, response, eventStream](const error_code& error, std::size_t) {
        self->m_deadline.cancel();
        self->m_busy = false;
        if (error)
            self->Close();
        else if (eventStream)
            self->OpenEventStream();
        else if (response->keep_alive() && !self->m_stopping)
            self->WaitForRequest();
        else
            self->CloseWhenTaken();
    });
}

// Closing a socket with unread bytes resets the connection, and the client
// may lose the reply before it reads it (a body refused as too large is
// still arriving): the sending side is shut, and what comes is read and
// dropped until the client closes, for requestMs at most.
void Connection::CloseWhenTaken()
{
    error_code ignored;
    m_socket.shutdown(Socket::shutdown_send, ignored);
    Arm(m_shared.limits.requestMs);
    WatchForClose();
}

// Reads and drops whatever the client sends until it closes.
void Connection::WatchForClose()
{
    auto self = shared_from_this();
    m_socket.async_read_some(asio::buffer(m_scratch), [self](const error_code& error, std::size_t) {
        if (error)
            self->Close();
        else
            self->WatchForClose();
    });
}

void Connection::StartEventStream(HttpReply reply, std::shared_ptr<void> subscription)
{
    if (const auto ended = m_shared.table.OpenedStream(m_id))
        CloseConnection(m_shared, *ended);
    if (m_closed)
        return;
    m_subscription = std::move(subscription);
    reply.contentType = "text/event-stream";
    reply.body.clear();
    WriteResponse(ToResponse(std::move(reply), false, true, false), true);
}

// The stream's header is out: the events given so far follow, and more as
// they come, until the client closes.
void Connection::OpenEventStream()
{
    m_streaming = true;
    WatchForClose();
    SendKeepAlive();
    WriteEvents();
}

void Connection::SendKeepAlive()
{
    if (m_closed)
        return;
    m_keepAlive.expires_after(std::chrono::milliseconds(m_shared.limits.keepAliveMs));
    m_keepAlive.async_wait([self = shared_from_this()](const error_code& error) {
        if (error || self->m_closed)
            return;
        self->QueueEvent(KeepAliveComment);
        self->SendKeepAlive();
    });
}

// A client that does not read its events lets them pile up: beyond
// pendingEventBytes it is closed.
void Connection::QueueEvent(const std::string& text)
{
    if (m_closed)
        return;
    m_pending += text;
    if (m_pending.size() + m_writing.size() > m_shared.limits.pendingEventBytes)
        return Close();
    WriteEvents();
}

// One write at a time, of all the text queued when it starts; the client
// has idleMs to take it.
void Connection::WriteEvents()
{
    if (!m_streaming || !m_writing.empty() || m_pending.empty() || m_closed)
        return;
    m_writing.swap(m_pending);
    Arm(m_shared.limits.idleMs);
    auto self = shared_from_this();
    asio::async_write(m_socket, asio::buffer(m_writing), [self](const error_code& error, std::size_t) {
        self->m_deadline.cancel();
        self->m_writing.clear();
        if (error)
            return self->Close();
        self->WriteEvents();
    });
}

}  // namespace

class HttpServer::Impl {
public:
    Impl(HttpLimits limits, HttpHandler handler, TokenCheck showsToken)
        : m_shared(limits, std::move(handler), std::move(showsToken)),
          m_acceptor(m_shared.io.get_executor()),
          m_retry(m_shared.io.get_executor()),
          m_poll(m_shared.io.get_executor())
    {
    }

    std::optional<std::string> Listen(uint32_t address, uint16_t port);
    uint16_t Port() const;
    void Run(const std::function<bool()>& stopping);

private:
    void Accept();
    void Admit(Socket socket);
    void PollStopping(const std::function<bool()>& stopping);
    void CloseAll();

    ServerShared m_shared;  // first: its io_context outlives every socket and timer
    Acceptor m_acceptor;
    Timer m_retry;  // the next accept after a failed one
    Timer m_poll;   // the next look at `stopping`
};

std::optional<std::string> HttpServer::Impl::Listen(uint32_t address, uint16_t port)
{
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &address, bytes.size());
    const tcp::endpoint endpoint(asio::ip::address_v4(bytes), port);
    error_code error;
    m_acceptor.open(endpoint.protocol(), error);
    if (!error && ListenReusesAddress())
        m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (!error)
        return std::nullopt;
    error_code ignored;
    m_acceptor.close(ignored);
    std::string reason = error.message();
    reason.erase(reason.find_last_not_of(". \r\n") + 1);  // Windows' messages end in ".\r\n"
    return "Cannot listen on " + DottedText(address) + ":" + std::to_string(port) + ": " + reason + ".";
}

uint16_t HttpServer::Impl::Port() const
{
    error_code error;
    const tcp::endpoint local = m_acceptor.local_endpoint(error);
    return error ? 0 : local.port();
}

void HttpServer::Impl::Accept()
{
    m_acceptor.async_accept([this](const error_code& error, Socket socket) {
        if (!m_acceptor.is_open())
            return;
        if (!error) {
            Admit(std::move(socket));
            return Accept();
        }
        m_retry.expires_after(AcceptRetryDelay);
        m_retry.async_wait([this](const error_code& cancelled) {
            if (!cancelled)
                Accept();
        });
    });
}

// A connection refused goes at once: `socket` closes as it goes.
void HttpServer::Impl::Admit(Socket socket)
{
    const std::optional<std::uint32_t> peer = PeerAddress(socket);
    if (!peer)
        return;
    const Admission admission = m_shared.table.Admit(*peer);
    if (admission.displaced)
        CloseConnection(m_shared, *admission.displaced);
    if (!admission.admitted)
        return;
    const auto connection = std::make_shared<Connection>(std::move(socket), m_shared, admission.id);
    m_shared.connections.emplace(admission.id, connection);
    connection->Start();
}

void HttpServer::Impl::PollStopping(const std::function<bool()>& stopping)
{
    if (stopping())
        return CloseAll();
    m_poll.expires_after(StopPollInterval);
    m_poll.async_wait([this, &stopping](const error_code& error) {
        if (!error)
            PollStopping(stopping);
    });
}

void HttpServer::Impl::CloseAll()
{
    error_code ignored;
    m_acceptor.close(ignored);
    m_retry.cancel();
    // Closing takes a connection out of the map: a copy is walked.
    const auto connections = m_shared.connections;
    for (const auto& [id, weak] : connections) {
        if (const auto connection = weak.lock())
            connection->Stop();
    }
}

void HttpServer::Impl::Run(const std::function<bool()>& stopping)
{
    asio::thread_pool pool(std::max(1u, m_shared.limits.handlerThreads));
    m_shared.pool = &pool;
    Accept();
    PollStopping(stopping);
    m_shared.io.run();
    // Handlers still at work finish; their replies are written, and their
    // connections close (with them any event subscription).
    pool.join();
    m_shared.io.restart();
    m_shared.io.run();
    m_shared.pool = nullptr;
}

HttpServer::HttpServer(HttpLimits limits, HttpHandler handler, TokenCheck showsToken)
    : m_impl(std::make_unique<Impl>(limits, std::move(handler), std::move(showsToken)))
{
}

HttpServer::~HttpServer() = default;

std::optional<std::string> HttpServer::Listen(uint32_t address, uint16_t port) { return m_impl->Listen(address, port); }

uint16_t HttpServer::Port() const { return m_impl->Port(); }

void HttpServer::Run(const std::function<bool()>& stopping) { m_impl->Run(stopping); }
