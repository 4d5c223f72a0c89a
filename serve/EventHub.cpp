#include "serve/EventHub.h"

#include <algorithm>

std::shared_ptr<void> EventHub::Subscribe(Sink sink)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t id = m_nextId++;
    m_subscribers.push_back({id, std::move(sink)});
    // What is released is only a token; its deleter unsubscribes.
    return std::shared_ptr<void>(static_cast<void*>(this), [this, id](void*) { Unsubscribe(id); });
}

void EventHub::Publish(const std::string& name, const std::string& json)
{
    const std::string text = EventText(name, json);
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const Subscriber& subscriber : m_subscribers)
        subscriber.sink(text);
}

void EventHub::Unsubscribe(std::size_t id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [id](const Subscriber& subscriber) { return subscriber.id == id; }),
                        m_subscribers.end());
}

std::string EventText(const std::string& name, const std::string& json)
{
    // A data line ends at a line end: JSON written on one line has none.
    return "event: " + name + "\ndata: " + json + "\n\n";
}
