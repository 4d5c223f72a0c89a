#include "serve/http/ConnectionTable.h"

#include <algorithm>
#include <map>

Admission ConnectionTable::Admit(std::uint32_t peer)
{
    // A peer at its share waits for one of its own to show the token or
    // end: it cannot push out another peer's connections by opening more.
    if (Unauthenticated(peer) >= m_limits.unauthenticatedPerPeer)
        return {};
    Admission admission;
    if (Unauthenticated(std::nullopt) >= m_limits.unauthenticated || m_entries.size() >= m_limits.total) {
        admission.displaced = Displaced();
        if (!admission.displaced)
            return {};  // every connection has shown the token: theirs is the room
        Remove(*admission.displaced);
    }
    admission.admitted = true;
    admission.id = m_nextId++;
    m_entries.push_back({admission.id, peer, false, 0});
    return admission;
}

void ConnectionTable::ShowedToken(ConnectionId id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            entry.showedToken = true;
    }
}

std::optional<ConnectionId> ConnectionTable::OpenedStream(ConnectionId id)
{
    const auto opened = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (opened == m_entries.end())
        return std::nullopt;
    opened->streamOrder = m_nextStream++;
    const std::uint32_t peer = opened->peer;
    std::size_t streams = 0;
    const Entry* oldest = nullptr;
    for (const Entry& entry : m_entries) {
        if (entry.peer != peer || entry.streamOrder == 0)
            continue;
        ++streams;
        if (!oldest || entry.streamOrder < oldest->streamOrder)
            oldest = &entry;
    }
    if (streams <= m_limits.streamsPerPeer)
        return std::nullopt;
    const ConnectionId ended = oldest->id;
    Remove(ended);
    return ended;
}

void ConnectionTable::Closed(ConnectionId id) { Remove(id); }

// The oldest unauthenticated connection of the peer that holds the most of
// them (of those that hold as many, the one whose oldest came first): a
// flood from a few addresses pays for itself before anybody else does.
std::optional<ConnectionId> ConnectionTable::Displaced() const
{
    std::map<std::uint32_t, std::size_t> held;
    std::size_t most = 0;
    for (const Entry& entry : m_entries) {
        if (!entry.showedToken)
            most = std::max(most, ++held[entry.peer]);
    }
    for (const Entry& entry : m_entries) {
        if (!entry.showedToken && held[entry.peer] == most)
            return entry.id;
    }
    return std::nullopt;
}

// Those not yet shown the token: from `peer`, or from all without one.
std::size_t ConnectionTable::Unauthenticated(std::optional<std::uint32_t> peer) const
{
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [peer](const Entry& entry) {
        return !entry.showedToken && (!peer || entry.peer == *peer);
    }));
}

void ConnectionTable::Remove(ConnectionId id)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; }),
                    m_entries.end());
}
