// serve's limits, each with its reason: what a browser on a weak Wi-Fi
// needs, what the box can hold, and what keeps a peer without the access
// token from taking the room of the token holder. The HTTP transport takes
// them as they are (HttpServer.h, ConnectionTable.h).
#pragma once

#include "serve/http/HttpServer.h"

inline HttpLimits ServeLimits()
{
    HttpLimits limits = {};
    // A plan of some thousand rows fits in a body.
    limits.bodyBytes = 1 << 20;
    // A browser's request head, its cookies with it, takes a few KiB at most.
    limits.headerBytes = 16 << 10;
    // A request arrives whole within seconds even over a weak Wi-Fi, a plan too.
    limits.requestMs = 10000;
    // A phone that went to sleep is let go; so is a client that does not
    // take its reply or its events.
    limits.idleMs = 30000;
    // A quiet event stream still writes, so a client that went away is
    // noticed well within idleMs.
    limits.keepAliveMs = 15000;
    // The events of a large apply come in bursts; a client that lets more
    // than this pile up has stopped reading.
    limits.pendingEventBytes = 8 << 20;
    // A device exchange holds a thread for seconds: several may wait on
    // devices while the page's quick calls are still answered.
    limits.handlerThreads = 8;
    // Each connection costs a socket and a few KiB (its buffer and parser);
    // 128 stay far below the 1024 files a process may open by default.
    limits.connections.total = 128;
    // Half of them at most have not shown the token yet: the other half is
    // always there for connections that have. A new connection that finds
    // this share full takes the place of the oldest of the peer address
    // holding the most, so a flood pushes out the token holder's new
    // connection only from 64 addresses or more.
    limits.connections.unauthenticated = 64;
    // A browser opens at most 6 connections to one server at once; 8 leave
    // room for one whose head has not come yet. Beyond, a peer's new
    // connections are closed at once and cannot push out another's.
    limits.connections.unauthenticatedPerPeer = 8;
    // A browser holds at most 6 connections to one server: with 4 event
    // streams (4 tabs of the page) it keeps 2 for the page's calls. A fifth
    // stream ends the address's oldest.
    limits.connections.streamsPerPeer = 4;
    // A browser sends its request head as soon as it has connected: 4 s
    // leave room for a few resends of a lost packet. A connection whose
    // heads have not shown the token by then is closed, so one that shows
    // nothing, or sends a byte at a time, holds its place no longer.
    limits.tokenMs = 4000;
    return limits;
}
