// serve's HTTP/1.1 server: kept-alive connections, requests handed to the
// handler on a pool of threads (a handler may wait seconds on a device),
// replies with a length, and event streams written as their events come.
// One thread, Run's caller, does all the network work. The handler does
// not throw (an exception ends the program, as anywhere else in it).
// Connections are admitted and let go as a ConnectionTable decides, each
// known as the token holder's once a request head on it shows the token.
// Boost stays inside HttpServer.cpp.
#pragma once

#include "serve/http/ConnectionTable.h"
#include "serve/http/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct HttpLimits {          // the program chooses the values (serve's policy)
    std::size_t bodyBytes;   // larger bodies: 413 (Content-Length, and chunked bodies as they grow)
    std::size_t headerBytes; // larger headers: 431
    unsigned requestMs;      // a request must arrive whole within this from its first byte (slow senders closed)
    unsigned idleMs;         // a connection with no request is closed after this; so is one that
                             // does not take a reply or an event within this
    unsigned keepAliveMs;    // an event stream gets ": keep-alive\n\n" this often
    std::size_t pendingEventBytes;  // an event stream whose unsent text grows beyond: closed
    unsigned handlerThreads;
    ConnectionLimits connections;  // who is admitted (ConnectionTable.h); the rest are closed at once
    unsigned tokenMs;        // a connection whose request heads have not shown the token within
                             // this of its accept is closed
};

// Whether a request's head (its body not read yet) shows the access token;
// called on the network thread, so it must not wait.
using TokenCheck = std::function<bool(const HttpRequest& head)>;

class HttpServer {
public:
    HttpServer(HttpLimits limits, HttpHandler handler, TokenCheck showsToken);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens (address: IPv4, network byte order; port 0: any).
    // A sentence on failure ("Cannot listen on 10.0.0.1:8023: Address
    // already in use.").
    std::optional<std::string> Listen(uint32_t address, uint16_t port);
    // The port listened on, 0 before Listen.
    uint16_t Port() const;
    // Serves on the calling thread until `stopping()` is true (polled every
    // 100 ms), then closes every connection and returns once the handler
    // threads are done and every event subscription is released. Once.
    void Run(const std::function<bool()>& stopping);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
