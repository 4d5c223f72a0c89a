/*
 * Carries one request and one answer over a TCP socket, driven by event loop callbacks. Readable
 * events gather bytes until the request is complete, the owner's handler turns it into an answer,
 * and that goes out at once, after a delay, byte by byte, padded or not at all. One timer field
 * serves the delay, the slow sending and the final drain in turn, as these phases never overlap.
 * Failures and normal ends alike go through Close, which tells the owner once.
 */
#include "TcpConnection.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>

#include "HttpPage.h"

namespace devsim {

namespace {

constexpr size_t MaxRequestSize = 64 * 1024;
constexpr size_t FloodSize = 64 * 1024;
constexpr int SlowByteMs = 200;
// After the answer, how long the peer may take to close its side before the
// connection is dropped; closing at once with unread input would reset it.
constexpr int DrainMs = 2000;

}  // namespace

TcpConnection::TcpConnection(EventLoop& loop, Fd socket, Protocol protocol, RequestHandler onRequest,
                             ClosedHandler onClosed)
    : m_loop(loop),
      m_socket(std::move(socket)),
      m_protocol(protocol),
      m_onRequest(std::move(onRequest)),
      m_onClosed(std::move(onClosed))
{
}

TcpConnection::~TcpConnection()
{
    // Both callbacks capture this, so they are withdrawn before the object goes away. m_onClosed
    // is not called from here.
    m_loop.Cancel(m_timer);
    m_loop.Unwatch(m_registration);
}

bool TcpConnection::Start()
{
    m_registration = m_loop.Watch(m_socket.Get(), EPOLLIN, [this](uint32_t events) { OnEvents(events); });
    return m_registration != 0;
}

void TcpConnection::OnEvents(uint32_t events)
{
    if (m_closed) return;
    if (events & EPOLLOUT) SendPending();
    // SendPending may have closed the socket, and then there is nothing left to read from.
    if (m_closed) return;
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadAvailable();
}

void TcpConnection::ReadAvailable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(m_socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (m_answered) continue;  // nothing after the request matters
            const size_t before = m_in.size();
            m_in.append(buffer, static_cast<size_t>(got));
            // The finder keeps its state between calls, so it is fed only the new bytes.
            if (m_protocol == Protocol::JsonRpc) m_finder.Feed(m_in.data() + before, m_in.size() - before);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // 0: the peer closed its side; < 0: the connection failed
        m_peerClosed = true;
        if (got < 0) {
            Close();
            return;
        }
        break;
    }
    // A peer that closes early still gets an answer to its partial text; one that sent nothing
    // gets none, and the handler is not called.
    if (!m_answered && (RequestReady() || (m_peerClosed && !m_in.empty()))) Answer(m_onRequest(RequestText()));
    if (m_closed) return;
    if (m_peerClosed) {
        // Nothing more can arrive. A delayed, slow or large answer may still
        // be on its way out; everything else ends here.
        const bool stillSending = m_answered && !m_holding && m_sent < m_out.size();
        // EPOLLIN is dropped while sending goes on, because a closed peer stays readable and would
        // keep waking a level-triggered loop. Delayed and slow answers are driven by the timer and
        // need no events; epoll reports EPOLLHUP and EPOLLERR even with an empty mask.
        if (!stillSending) Close();
        else m_loop.Modify(m_registration, m_slow || m_waiting ? 0u : EPOLLOUT);
    }
}

bool TcpConnection::RequestReady() const
{
    // Oversized input counts as a request, so collecting stops even if no end is found.
    if (m_in.size() >= MaxRequestSize) return true;
    if (m_protocol == Protocol::Http) return HttpHeadersComplete(m_in);
    return m_finder.Current() != JsonEndFinder::State::NeedMore;
}

std::string TcpConnection::RequestText() const
{
    // Bytes after the end of the JSON value are cut off. Without a complete value the owner gets
    // everything that arrived.
    if (m_protocol == Protocol::JsonRpc && m_finder.Current() == JsonEndFinder::State::Complete)
        return m_in.substr(0, m_finder.EndOffset());
    return m_in;
}

void TcpConnection::Answer(TcpAnswer answer)
{
    m_answered = true;
    m_out = std::move(answer.bytes);
    if (answer.delayMs <= 0) {
        Deliver(answer.fault);
        return;
    }
    // The timer is cancelled if the connection fails meanwhile; a peer that
    // has only closed its sending side still gets the answer when it is due.
    m_waiting = true;
    m_timer = m_loop.After(answer.delayMs, [this, fault = answer.fault] {
        // This timer has fired, so its id is cleared before Deliver, which may store a new one.
        m_timer = 0;
        m_waiting = false;
        Deliver(fault);
    });
}

void TcpConnection::Deliver(TcpFault fault)
{
    switch (fault) {
    case TcpFault::Silent:
        // m_out stays unsent; ReadAvailable closes the connection once the peer does.
        m_holding = true;
        if (m_peerClosed) Close();
        return;
    case TcpFault::Reset: {
        // Linger with a zero timeout makes closing the socket send a reset instead of an orderly
        // end.
        const linger abort{1, 0};
        ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
        return;
    }
    case TcpFault::Slow:
        m_slow = true;
        SendSlowByte();
        return;
    case TcpFault::Flood:
        // A 1000-byte answer gets 64536 spaces to reach 65536 bytes; a longer one is left as it
        // is.
        if (m_out.size() < FloodSize) m_out.append(FloodSize - m_out.size(), ' ');
        SendPending();
        return;
    case TcpFault::None:
        SendPending();
        return;
    }
}

void TcpConnection::SendPending()
{
    while (m_sent < m_out.size()) {
        const ssize_t sent = ::send(m_socket.Get(), m_out.data() + m_sent, m_out.size() - m_sent,
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            m_sent += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket buffer is full. m_sent keeps the position, and the next EPOLLOUT resumes
            // from there through OnEvents.
            m_loop.Modify(m_registration, EPOLLIN | EPOLLOUT);
            return;
        }
        Close();  // the peer is gone
        return;
    }
    FinishSending();
}

void TcpConnection::SendSlowByte()
{
    m_timer = 0;
    if (m_sent < m_out.size()) {
        const ssize_t sent = ::send(m_socket.Get(), m_out.data() + m_sent, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        // When the buffer is full the byte is not counted, so the next tick tries it again. At one
        // byte per 200 ms, 100 bytes take about 20 seconds.
        if (sent == 1) ++m_sent;
        else if (!(sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
            Close();
            return;
        }
    }
    if (m_sent < m_out.size()) m_timer = m_loop.After(SlowByteMs, [this] { SendSlowByte(); });
    else FinishSending();
}

void TcpConnection::FinishSending()
{
    if (m_draining) return;
    m_draining = true;
    if (m_peerClosed) {
        Close();
        return;
    }
    ::shutdown(m_socket.Get(), SHUT_WR);
    m_loop.Modify(m_registration, EPOLLIN);
    m_timer = m_loop.After(DrainMs, [this] {
        m_timer = 0;
        Close();
    });
}

void TcpConnection::Close()
{
    if (m_closed) return;
    m_closed = true;
    m_loop.Cancel(m_timer);
    m_timer = 0;
    // The watch is removed before the descriptor is released, since the system may give the same
    // number to a new socket. The owner is called last, when all state is already settled.
    m_loop.Unwatch(m_registration);
    m_registration = 0;
    m_socket.Reset();
    m_onClosed();
}

}  // namespace devsim
