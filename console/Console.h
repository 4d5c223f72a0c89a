// The console side of sondar-cli: output that carries UTF-8 bytes unchanged,
// and interruptions (Ctrl+C, SIGINT, SIGTERM) that ask a command's work to
// stop instead of ending the process.
#pragma once

#include "engine/WorkStop.h"

#include <functional>
#include <string>

// Standard input and output take bytes as they are (no line-end
// translation) and a Windows console shows them as UTF-8. Interruptions are
// held back from every thread the program starts (CatchInterruptions takes
// them on a thread of its own): call it first.
void PrepareConsole();

// From now on the first interruption asks `stop` (which lives as long as
// the process) when `always`, or while the work holds a change on the host;
// otherwise it ends the process as it would have. A second one prints the
// last words (LastWords) to standard output and ends the process at once
// with InterruptedExitCode(), unless a host change is still held or the
// report is being printed.
void CatchInterruptions(WorkStop& stop, bool always);

// The exit status after an interruption: 130 after SIGINT (Ctrl+C), 143
// after SIGTERM; in the Windows build, that of a program ended by Ctrl+C.
int InterruptedExitCode();

// What a second interruption prints before it ends the process, made when
// it comes (empty: nothing), while the object lives.
class LastWords {
public:
    explicit LastWords(std::function<std::string()> make);
    ~LastWords();
    LastWords(const LastWords&) = delete;
    LastWords& operator=(const LastWords&) = delete;
};

// Writes the command's report to standard output, whole and once: the last
// words are then never printed; a second interruption while it is being
// written ends the process only after it is out.
void PrintReport(const std::string& text);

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
