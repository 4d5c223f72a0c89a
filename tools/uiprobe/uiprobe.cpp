// uiprobe: reads and drives the windows of another process from outside,
// through window messages and the other process's memory only, for the
// end-to-end tests. It reads one command a line from standard input and
// answers each with exactly one line of JSON, {"ok":true,...} or
// {"ok":false,"error":"..."}, flushed at once. It ends on "quit" or at the
// end of its input.
//
// uiprobe [--desktop NAME]: with --desktop it works on that desktop (a wine
// virtual desktop lists only its own windows to the threads attached to it);
// it waits up to 20 s for that desktop to exist.
#include "Commands.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr DWORD DesktopWaitMs = 60000;

void WriteLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string ErrorAnswer(const std::string& message)
{
    JsonWriter json;
    json.BeginObject().Member("ok", false).Member("error", message).EndObject();
    return json.Str();
}

std::string Answer(const CommandTable& table, const Command& command)
{
    const auto handler = table.find(command.Name());
    if (handler == table.end())
        return ErrorAnswer("unknown command: " + command.Name());
    try {
        JsonWriter json;
        json.BeginObject().Member("ok", true);
        handler->second(command, json);
        json.EndObject();
        return json.Str();
    } catch (const std::exception& e) {
        return ErrorAnswer(e.what());
    }
}

void Help(const CommandTable& table, JsonWriter& json)
{
    json.Key("commands").BeginArray();
    for (const auto& entry : table)
        json.Value(entry.first);
    json.Value("quit").EndArray();
}

// The desktop stays open as long as the thread works on it.
class ThreadDesktop {
public:
    ThreadDesktop() = default;
    ~ThreadDesktop()
    {
        if (m_desktop)
            CloseDesktop(m_desktop);
    }
    ThreadDesktop(const ThreadDesktop&) = delete;
    ThreadDesktop& operator=(const ThreadDesktop&) = delete;

    // The desktop may still be starting (a virtual desktop started together
    // with uiprobe), so it is looked for until the time is up.
    bool Attach(const wchar_t* name, DWORD timeoutMs)
    {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (!(m_desktop = OpenDesktopW(name, 0, FALSE, GENERIC_ALL))) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(100);
        }
        return SetThreadDesktop(m_desktop) != FALSE;
    }

private:
    HDESK m_desktop = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Lines end in \n alone, both ways.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);

    const wchar_t* desktopName = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--desktop" && i + 1 < argc) {
            desktopName = argv[++i];
        } else {
            std::fwprintf(stderr, L"usage: uiprobe [--desktop NAME]\n");
            return 2;
        }
    }
    ThreadDesktop desktop;
    if (desktopName && !desktop.Attach(desktopName, DesktopWaitMs)) {
        std::fwprintf(stderr, L"uiprobe: cannot use desktop %ls (error %lu)\n", desktopName, GetLastError());
        return 2;
    }

    CommandTable table;
    AddWindowCommands(table);
    AddInputCommands(table);
    AddListViewCommands(table);
    AddControlCommands(table);
    table["help"] = [&table](const Command&, JsonWriter& json) { Help(table, json); };

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const Command command(line);
        if (command.Name() == "quit") {
            WriteLine(R"({"ok":true})");
            break;
        }
        WriteLine(command.Name().empty() ? ErrorAnswer("empty line") : Answer(table, command));
    }
    return 0;
}
