// A stop asked of one piece of device work: a command that the user
// interrupts, an apply that the web page stops. It is handed to everything
// that works for it, its threads included; nothing finds it by itself. A
// stop made under another (an apply inside serve) counts as asked once that
// one is. While a change that the work made on the host is held (Hold), the
// work must be let end by itself, so that the change is taken back.
#pragma once

#include <atomic>

// How long a wait for the network lasts at most before a stop is seen.
constexpr int StopCheckMs = 200;

class WorkStop {
public:
    explicit WorkStop(const WorkStop* outer = nullptr) : m_outer(outer) {}
    WorkStop(const WorkStop&) = delete;
    WorkStop& operator=(const WorkStop&) = delete;

    void Ask() { m_asked = true; }
    bool Asked() const { return m_asked || (m_outer && m_outer->Asked()); }

    // True while a Hold of this stop, or of a stop made under it, lives.
    bool Holding() const { return m_holds > 0; }

    // A host change held for the object's lifetime; counted on the outermost stop.
    class Hold {
    public:
        explicit Hold(const WorkStop& stop) : m_root(stop.Root()) { ++m_root.m_holds; }
        ~Hold() { --m_root.m_holds; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const WorkStop& m_root;
    };

private:
    const WorkStop& Root() const { return m_outer ? m_outer->Root() : *this; }

    const WorkStop* m_outer;
    std::atomic<bool> m_asked{false};
    mutable std::atomic<int> m_holds{0};
};
