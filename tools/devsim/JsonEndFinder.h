// Finds where a JSON-RPC request ends in a TCP byte stream that has no
// terminator: the request is one JSON object (or array), and it ends at the
// bracket that closes its first one, counting brackets only outside strings
// and honouring backslash escapes inside them. Bytes may arrive in any
// number of pieces. Pure logic, no sockets.
#pragma once

#include <cstddef>
#include <string>

namespace devsim {

class JsonEndFinder {
public:
    enum class State { NeedMore, Complete, Malformed };

    // Looks at the next bytes of the stream. Once Complete or Malformed the
    // state no longer changes and further bytes are ignored.
    State Feed(const char* data, size_t count);

    State Current() const { return m_state; }
    // Number of stream bytes up to and including the closing bracket.
    size_t EndOffset() const { return m_end; }

private:
    State m_state = State::NeedMore;
    size_t m_seen = 0;
    size_t m_end = 0;
    std::string m_open;  // the brackets still open, innermost last
    bool m_inString = false;
    bool m_escaped = false;
};

}  // namespace devsim
