// The events of serve's event stream: each subscriber (an open event
// stream) gets every event published after it subscribed, in order.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EventHub {
public:
    using Sink = std::function<void(const std::string& text)>;

    // `sink` gets each event's whole text from now on, on the publishing
    // thread, until what this returns is released; once the release
    // returns, it is called no more.
    std::shared_ptr<void> Subscribe(Sink sink);

    // Sends the event `name` with `json` (one line) as its data.
    void Publish(const std::string& name, const std::string& json);

private:
    struct Subscriber {
        std::size_t id;
        Sink sink;
    };

    void Unsubscribe(std::size_t id);

    std::mutex m_mutex;
    std::vector<Subscriber> m_subscribers;
    std::size_t m_nextId = 0;
};

// The text of a server-sent event.
std::string EventText(const std::string& name, const std::string& json);
