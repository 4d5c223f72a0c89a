// The console side of sondar-cli: output that carries UTF-8 bytes unchanged,
// and an interruption (Ctrl+C, SIGINT, SIGTERM) that asks a long command to
// stop instead of ending the process.
#pragma once

#include <atomic>
#include <string>

// Standard input and output take bytes as they are (no line-end
// translation) and a Windows console shows them as UTF-8.
void PrepareConsole();

// From now on a first interruption only sets the flag that Interrupted()
// reads; a second one prints the last words (SetLastWords) to standard
// output and ends the process at once with InterruptedExitCode(). Waits for
// sockets last at most InterruptCheckMs at a time, so that the flag is seen
// soon even where a signal does not end the wait itself.
void CatchInterruptions();
bool Interrupted();
constexpr int InterruptCheckMs = 200;

// A stop asked of one piece of work rather than of the whole process (an
// apply that the user of the web page stops). While a thread runs inside a
// WorkStopScope, Interrupted() is also true once that stop was asked, so the
// work ends exactly as after an interruption. Threads that the work starts
// take its stop along (CurrentWorkStop).
class WorkStop {
public:
    void Ask() { m_asked = true; }
    bool Asked() const { return m_asked; }

private:
    std::atomic<bool> m_asked{false};
};

class WorkStopScope {
public:
    explicit WorkStopScope(const WorkStop* stop);
    ~WorkStopScope();
    WorkStopScope(const WorkStopScope&) = delete;
    WorkStopScope& operator=(const WorkStopScope&) = delete;

private:
    const WorkStop* m_outer;
};

// The stop of the work this thread runs in; none outside any.
const WorkStop* CurrentWorkStop();

// The exit status after an interruption: 130 after SIGINT (Ctrl+C), 143
// after SIGTERM; in the Windows build, that of a program ended by Ctrl+C.
int InterruptedExitCode();

// What a second interruption prints before it ends the process: what is
// known so far (empty: nothing). Each call replaces the text before.
void SetLastWords(const std::string& text);

// Writes the command's report to standard output, whole and once: the last
// words are then never printed; a second interruption while it is being
// written ends the process only after it is out.
void PrintReport(const std::string& text);

// While an object of this class lives, the host holds a change of this
// program's that must be taken back (a fixed neighbour entry has no
// lifetime of its own): a second interruption then does not end the process
// at once; the work ends as after the first one, and the change is taken
// back.
class HostChangeHeld {
public:
    HostChangeHeld();
    ~HostChangeHeld();
    HostChangeHeld(const HostChangeHeld&) = delete;
    HostChangeHeld& operator=(const HostChangeHeld&) = delete;
};

// Writes `text` to standard output and hands it to the system at once.
void PrintNow(const std::string& text);
// True when standard error is a terminal (a console): only then does a long
// command show how far it is.
bool ErrorIsTerminal();
// Writes `text` over the line that standard error's cursor is on, without a
// newline; an empty text clears that line.
void ShowProgress(const std::string& text);

// "sondar-cli: " and one sentence on standard error.
void PrintFailure(const std::string& sentence);
