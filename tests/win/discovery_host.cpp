// A test host for the discovery ports: a plain window of its own owns the
// ports of one or more searches and prints every record it is handed, one
// JSON line each, so that end-to-end tests see exactly what the ports deliver.
//
//   discovery_host.exe [--seconds N] [--search-again-at MS] [--no-owner]
#include "discovery/DiscoveryProtocol.h"
#include "discovery/win/EthernetPorts.h"
#include "framework/AfxSocket.h"
#include "framework/Wnd.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr UINT_PTR EndTimer = 1;
constexpr UINT_PTR SearchTimer = 2;

EthernetPortList ports;
// Null when the host runs with --no-owner; otherwise points to a local of main, so it is valid
// only while main runs.
CWnd* portOwner = nullptr;
int records = 0;

std::string Dotted(uint32_t address)
{
    char text[16] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string Hex(const void* data, size_t size)
{
    std::string text;
    // Two hex digits and the terminating zero; the bytes FF 04 become "ff04".
    char byte[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<const uint8_t*>(data)[i]);
        text += byte;
    }
    return text;
}

void PrintRecord(const DeviceInfo& info)
{
    // The description is printed as hex so that quotes, backslashes or non-ASCII bytes in it
    // cannot break the JSON line. Its length comes from strlen, so it must be zero-terminated.
    std::printf("{\"event\":\"record\",\"n\":%d,\"ip\":\"%s\",\"local\":\"%s\",\"mac\":\"%s\",\"format\":%u,"
                "\"serial\":%u,\"aux\":\"%s\",\"version\":%lu,\"description\":\"%s\"}\n",
                ++records, Dotted(info.ipAddress).c_str(), Dotted(info.localAddress).c_str(),
                Hex(info.macAddress, 6).c_str(), info.versionFormat, info.serialNumber,
                Hex(&info.auxData, 4).c_str(), static_cast<unsigned long>(info.version),
                Hex(info.description, std::strlen(info.description)).c_str());
    // Output to a pipe is buffered in blocks; flushing lets a reading test see the record at once.
    std::fflush(stdout);
}

void PrintPorts()
{
    std::printf("{\"event\":\"ports\",\"ports\":[");
    const char* separator = "";
    for (POSITION position = ports.GetHeadPosition(); position;) {
        CEthernetPort* port = ports.GetNext(position);
        // A port without a socket is still listed, with "open" false.
        std::printf("%s{\"address\":\"%s\",\"open\":%s}", separator, Dotted(port->m_dwLocalAddress).c_str(),
                    port->m_hSocket != INVALID_SOCKET ? "true" : "false");
        separator = ",";
    }
    std::printf("]}\n");
    std::fflush(stdout);
}

void Search()
{
    // A repeated search replaces the ports of the one before; on the first search the list is
    // still empty.
    DeleteEthernetPorts(ports);
    CreateEthernetPorts(ports, portOwner);
    PrintPorts();
    BroadcastDiscoveryRequest(ports);
    std::printf("{\"event\":\"broadcast\"}\n");
    std::fflush(stdout);
}

LRESULT CALLBACK HostWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UWM_ETHERNET_RECEIVE) {
        // The record is read only during this call; no pointer to it is kept.
        PrintRecord(*reinterpret_cast<const DeviceInfo*>(lParam));
        return 1;
    }
    // Windows timers repeat, so this one is stopped before searching; otherwise a new search would
    // start at every interval.
    if (message == WM_TIMER && wParam == SearchTimer) {
        ::KillTimer(hWnd, SearchTimer);
        Search();
        return 0;
    }
    if (message == WM_TIMER && wParam == EndTimer) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 5;
    // Negative means no second search; 0 still asks for one, as soon as the timer can fire.
    int searchAgainAt = -1;
    bool withOwner = true;
    // An option that takes a value is ignored when it comes last without one, and unknown
    // arguments are skipped.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--search-again-at" && i + 1 < argc)
            searchAgainAt = std::atoi(argv[++i]);
        else if (arg == "--no-owner")
            withOwner = false;
    }
    if (!AfxSocketInit()) {
        std::printf("{\"event\":\"socket-init-failed\"}\n");
        return 1;
    }

    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DiscoveryHost";
    ::RegisterClassW(&wc);
    const HWND hWnd = ::CreateWindowW(L"DiscoveryHost", L"discovery host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                      nullptr, nullptr, wc.hInstance, nullptr);
    CWnd owner;
    owner.m_hWnd = hWnd;
    // Without an owner the window and its timers still exist, so the host ends on time either way.
    portOwner = withOwner ? &owner : nullptr;

    ::SetTimer(hWnd, EndTimer, seconds * 1000, nullptr);
    if (searchAgainAt >= 0)
        ::SetTimer(hWnd, SearchTimer, searchAgainAt, nullptr);
    // The timers are already running, so the time this first search takes counts towards the run,
    // but their messages are handled only in the loop below.
    Search();

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The ports were created with a pointer to owner, so they are deleted while it and its window
    // still exist.
    DeleteEthernetPorts(ports);
    owner.Detach();
    ::DestroyWindow(hWnd);
    // The count covers all searches of the run, not just the last.
    std::printf("{\"event\":\"end\",\"records\":%d}\n", records);
    return 0;
}
