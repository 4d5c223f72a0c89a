// Which connections the server keeps, so that nobody without the access
// token can take the room of those who have it: a connection counts as
// unauthenticated until a request head on it has shown the token, and the
// unauthenticated ones have a share of their own, from each peer address and
// in all, below the total. What is left of the total is always there for
// connections that have shown the token; and when a new connection finds the
// unauthenticated share (or the total) full, it takes the place of the
// oldest unauthenticated connection of the peer that holds the most of them,
// since nobody can tell before its head whether a new connection is the
// token holder's. Event streams are limited per peer address too: a new one
// beyond the limit ends that peer's oldest.
//
// The decisions only: the server does what they say (closes, admits) and
// tells the table what happened. Used on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ConnectionLimits {
    std::size_t total;                   // connections at once, however they stand
    std::size_t unauthenticated;         // of them, not yet shown the token
    std::size_t unauthenticatedPerPeer;  // of those, from one peer address
    std::size_t streamsPerPeer;          // event streams of one peer address
};

using ConnectionId = std::uint64_t;

struct Admission {
    bool admitted = false;
    ConnectionId id = 0;                    // the new connection's, when admitted
    std::optional<ConnectionId> displaced;  // the connection to close to make room for it
};

class ConnectionTable {
public:
    explicit ConnectionTable(ConnectionLimits limits) : m_limits(limits) {}

    // A new connection from `peer` (an IPv4 address): admitted, perhaps in
    // the place of another; or not (to be closed at once). Ids count up from 1.
    Admission Admit(std::uint32_t peer);
    // The connection showed the token: it no longer counts as unauthenticated.
    void ShowedToken(ConnectionId id);
    // The connection's reply became an event stream: the stream of the same
    // peer to close when there are now more than the limit (its oldest).
    std::optional<ConnectionId> OpenedStream(ConnectionId id);
    // The connection is gone (an id the table let go already is ignored).
    void Closed(ConnectionId id);

private:
    struct Entry {
        ConnectionId id;
        std::uint32_t peer;
        bool showedToken;
        std::uint64_t streamOrder;  // 0: not an event stream; else the order it became one
    };

    std::optional<ConnectionId> Displaced() const;
    std::size_t Unauthenticated(std::optional<std::uint32_t> peer) const;
    void Remove(ConnectionId id);

    ConnectionLimits m_limits;
    std::vector<Entry> m_entries;  // in the order they were admitted: the oldest first
    ConnectionId m_nextId = 1;
    std::uint64_t m_nextStream = 1;
};
