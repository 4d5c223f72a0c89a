// The receive buffer a Windows discovery socket asks for, in both programs.
// The answers to a broadcast come in a burst, and one that finds the receive
// buffer full is lost: the socket asks for a large buffer. The system grants
// what it allows; its default holds only a few hundred answers.
#pragma once

constexpr int DiscoveryReceiveBufferBytes = 1 << 20;
