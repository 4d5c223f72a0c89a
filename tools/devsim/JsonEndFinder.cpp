/*
 * Walks the stream one byte at a time, keeping the open brackets and the string and escape flags
 * in members so that a request can be cut anywhere between two calls. It matches brackets only;
 * the text between them is not checked as JSON.
 */
#include "JsonEndFinder.h"

namespace devsim {

namespace {

constexpr size_t MaxDepth = 256;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

JsonEndFinder::State JsonEndFinder::Feed(const char* data, size_t count)
{
    for (size_t i = 0; i < count && m_state == State::NeedMore; ++i) {
        const char c = data[i];
        ++m_seen;
        if (m_inString) {
            // The byte after a backslash is passed over whatever it is, so \" stays inside the
            // string while \\" ends it.
            if (m_escaped) m_escaped = false;
            else if (c == '\\') m_escaped = true;
            else if (c == '"') m_inString = false;
            continue;
        }
        if (m_open.empty()) {
            // before the request: only white space, then its opening bracket
            if (IsJsonSpace(c)) continue;
            if (c != '{' && c != '[') {
                m_state = State::Malformed;
                break;
            }
            m_open.push_back(c);
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '{':
        case '[':
            // The 257th bracket open at once is refused, which bounds m_open.
            if (m_open.size() >= MaxDepth) m_state = State::Malformed;
            else m_open.push_back(c);
            break;
        case '}':
        case ']':
            // Both sides must agree: '}' needs '{' innermost, ']' needs '['. m_open cannot be
            // empty here.
            if ((c == '}') != (m_open.back() == '{')) {
                m_state = State::Malformed;
                break;
            }
            m_open.pop_back();
            if (m_open.empty()) {
                m_state = State::Complete;
                // m_seen runs across calls: a 10-byte request arriving as 6 and then 9 bytes ends
                // at 10, with 5 bytes left unread.
                m_end = m_seen;
            }
            break;
        default:
            break;
        }
    }
    return m_state;
}

}  // namespace devsim
