// One accepted TCP connection of a device, on its JSON-RPC port or its web
// port: collects the one request, hands it to the owner, and sends the
// answer back in the way the device's fault setting asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DeviceProfile.h"
#include "EventLoop.h"
#include "Fd.h"
#include "JsonEndFinder.h"

namespace devsim {

struct TcpAnswer {
    std::string bytes;
    TcpFault fault = TcpFault::None;
    int delayMs = 0;  // how long the answer waits before it starts out
};

class TcpConnection {
public:
    enum class Protocol { JsonRpc, Http };
    // Called once with the request (or whatever arrived before the peer
    // closed or the size limit was reached).
    using RequestHandler = std::function<TcpAnswer(const std::string& request)>;
    // Called once when the connection has been closed; the owner may then
    // destroy the object, but not from inside this call.
    using ClosedHandler = std::function<void()>;

    TcpConnection(EventLoop& loop, Fd socket, Protocol protocol, RequestHandler onRequest, ClosedHandler onClosed);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool Start();

private:
    void OnEvents(uint32_t events);
    void ReadAvailable();
    bool RequestReady() const;
    std::string RequestText() const;
    void Answer(TcpAnswer answer);
    void Deliver(TcpFault fault);
    void SendPending();
    void SendSlowByte();
    void FinishSending();
    void Close();

    EventLoop& m_loop;
    Fd m_socket;
    Protocol m_protocol;
    RequestHandler m_onRequest;
    ClosedHandler m_onClosed;
    uint64_t m_registration = 0;
    uint64_t m_timer = 0;

    std::string m_in;
    JsonEndFinder m_finder;
    bool m_peerClosed = false;
    bool m_answered = false;
    bool m_waiting = false;  // the answer is known but not due yet
    bool m_holding = false;  // "silent": answer nothing, keep the connection open
    bool m_closed = false;

    std::string m_out;
    size_t m_sent = 0;
    bool m_slow = false;
    bool m_draining = false;  // answer sent and write side shut down
};

}  // namespace devsim
