/*
 * Lets several searches share one set of discovery sockets. A reader thread takes each datagram
 * from the ports and copies it into the queue of every current subscription; a search then empties
 * its own queue on its own thread. Requests go the other way, from a subscription through its
 * owner to the ports. The owner's mutex covers the subscription list and the sends, and each queue
 * has its own mutex. Start has to succeed before answers flow, and subscriptions must be gone
 * before their owner is.
 */
#include "engine/SharedDiscovery.h"

#include "engine/WorkStop.h"
#include "engine/DeviceSearch.h"
#include "discovery/DiscoveryProtocol.h"
#include "discovery/DeviceTable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>

namespace {

// What a subscriber that does not read for a while may fall behind by: as
// much as a discovery socket's receive buffer holds; later answers are
// dropped as the socket would drop them.
constexpr std::size_t MaxWaitingAnswers = 8192;

// An owned copy of a datagram, so that a queued answer does not depend on the buffer it was read
// into.
struct Answer {
    std::vector<uint8_t> data;
    uint32_t source;
    uint32_t local;
};

}  // namespace

// Holds a plain reference to its owner and is listed there by raw pointer, which the destructor
// takes out again.
class SharedDiscovery::Subscription : public AnswerSource {
public:
    explicit Subscription(SharedDiscovery& owner) : m_owner(owner) {}
    ~Subscription() override { m_owner.Unsubscribe(this); }

    // Runs on the reader thread with the owner's mutex held, so it only queues and wakes, and does
    // not wait for the subscriber.
    void Deliver(const Datagram& datagram)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waiting.size() >= MaxWaitingAnswers)
            return;
        m_waiting.push_back({{datagram.data, datagram.data + datagram.size}, datagram.source, datagram.local});
        m_arrived.notify_one();
    }

    void Receive(int timeoutMs, const std::function<void(const Datagram&)>& onDatagram) override
    {
        std::deque<Answer> answers;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto arrived = [this] { return !m_waiting.empty(); };
            // A negative timeout is cut to StopCheckMs, so the call may return without an answer
            // and the caller gets control back.
            if (timeoutMs < 0)
                m_arrived.wait_for(lock, std::chrono::milliseconds(StopCheckMs), arrived);
            else
                m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), arrived);
            // Taking the whole queue in one swap lets the callbacks run unlocked, so a slow one
            // does not hold up the reader.
            answers.swap(m_waiting);
        }
        for (const Answer& answer : answers)
            onDatagram({answer.data.data(), static_cast<int>(answer.data.size()), answer.source, answer.local});
    }

    std::vector<PortFailure> Broadcast() override { return m_owner.Broadcast(); }
    int Unicast(uint32_t local, uint32_t address) override { return m_owner.Unicast(local, address); }

private:
    SharedDiscovery& m_owner;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Answer> m_waiting;
};

SharedDiscovery::~SharedDiscovery()
{
    // The flag comes before the join, or the reader would not end; it is seen once the current
    // Receive returns. Without a successful Start there is no thread to join.
    m_stopping = true;
    if (m_reader.joinable())
        m_reader.join();
}

std::optional<Failure> SharedDiscovery::Start(const std::vector<uint32_t>& chosen, const Notice& notice)
{
    const DeviceReach reach(LocalNetworks());
    if (auto failure = OpenDiscoveryPorts(chosen, reach, m_ports, notice))
        return failure;
    m_reader = std::thread([this] { Read(); });
    return std::nullopt;
}

std::unique_ptr<AnswerSource> SharedDiscovery::Subscribe()
{
    // Created before the lock is taken: should push_back throw, the lock goes first, and the
    // destructor's Unsubscribe can take the same mutex.
    auto subscription = std::make_unique<Subscription>(*this);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_subscriptions.push_back(subscription.get());
    return subscription;
}

std::vector<uint64_t> SharedDiscovery::AskAgain(uint32_t local, uint32_t address, unsigned waitMs)
{
    // Subscribed before the request is sent, so that a quick answer is not missed.
    const std::unique_ptr<AnswerSource> answers = Subscribe();
    std::vector<uint64_t> macs;
    if (Unicast(local, address) != 0)
        return macs;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        // Still positive or 0 here, because the loop ends at `end`; Receive therefore keeps to the
        // time left, not to its negative case.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        answers->Receive(static_cast<int>(left), [&](const Datagram& datagram) {
            DeviceInfo info;
            const ReplyDecoding decoding =
                DecodeDiscoveryReply(datagram.data, datagram.size, datagram.source, datagram.local, info);
            // Other devices' answers reach this subscription too, so the source is compared. An
            // answer decoded but not accepted counts as 0.
            if (datagram.source == address && decoding != ReplyDecoding::Dropped)
                macs.push_back(decoding == ReplyDecoding::Accepted ? MacKey(info.macAddress) : 0);
        });
    }
    return macs;
}

void SharedDiscovery::Read()
{
    while (!m_stopping) {
        m_ports.Receive(StopCheckMs, [this](const Datagram& datagram) {
            // Held over the whole delivery, so a subscription cannot be destroyed while it is
            // being handed a datagram. The order is the owner's mutex, then the queue's.
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (Subscription* subscription : m_subscriptions)
                subscription->Deliver(datagram);
        });
    }
}

void SharedDiscovery::Unsubscribe(const Subscription* subscription)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_subscriptions.erase(std::remove(m_subscriptions.begin(), m_subscriptions.end(), subscription),
                          m_subscriptions.end());
}

int SharedDiscovery::Unicast(uint32_t local, uint32_t address)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports.Unicast(local, address);
}

std::vector<PortFailure> SharedDiscovery::Broadcast()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports.Broadcast();
}
