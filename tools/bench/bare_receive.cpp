// bare_receive: the reference loop of the discovery benchmark. It does what
// the program's discovery port does to get answers, and nothing else: one
// UDP socket bound to a local address and port 23, broadcasting allowed,
// readiness reported by WSAAsyncSelect to a message-only window, one
// recvfrom of up to 256 bytes per notification. It sends the discovery
// request once, counts the datagrams that come from other addresses and
// prints one JSON line:
//   {"sent":T,"first":T,"last":T,"count":N,"own":N,"dropped":N}
// (wall-clock seconds; "own": its own request coming back; "dropped":
// receives that failed). It ends once nothing has arrived for --idle-ms
// after the first answer, or after --max-ms.
//
//   bare_receive.exe <local address> [--idle-ms 1500] [--max-ms 20000]
#include "BenchClock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr UINT NotifyMessage = WM_APP + 1;
constexpr UINT_PTR CheckTimer = 1;
const unsigned char DiscoveryRequest[] = {0xFF, 0x04, 0x02, 0xFB};

struct Counts {
    SOCKET socket = INVALID_SOCKET;
    ULONG localAddress = 0;
    double sent = 0, first = 0, last = 0;
    int count = 0, own = 0, dropped = 0;
    DWORD startTick = 0, idleMs = 1500, maxMs = 20000;
};
Counts counts;

void ReceiveOne()
{
    char buffer[256];
    sockaddr_in source = {};
    int sourceLength = sizeof source;
    const int received =
        ::recvfrom(counts.socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (received == SOCKET_ERROR) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            ++counts.dropped;
        return;
    }
    if (source.sin_addr.s_addr == counts.localAddress) {
        ++counts.own;
        return;
    }
    counts.last = WallClockSeconds();
    if (counts.count++ == 0)
        counts.first = counts.last;
}

bool Finished()
{
    const DWORD elapsed = ::GetTickCount() - counts.startTick;
    if (elapsed >= counts.maxMs)
        return true;
    return counts.count > 0 && (WallClockSeconds() - counts.last) * 1000 >= counts.idleMs;
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == NotifyMessage) {
        if (WSAGETSELECTEVENT(lParam) == FD_READ)
            ReceiveOne();
        return 0;
    }
    if (message == WM_TIMER && wParam == CheckTimer) {
        if (Finished())
            ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

bool OpenSocket(HWND window, ULONG address)
{
    counts.socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (counts.socket == INVALID_SOCKET ||
        ::WSAAsyncSelect(counts.socket, window, NotifyMessage, FD_READ) == SOCKET_ERROR)
        return false;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(23);
    local.sin_addr.s_addr = address;
    const int enable = 1;
    ::setsockopt(counts.socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&enable), sizeof enable);
    return ::bind(counts.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool SendRequest()
{
    sockaddr_in broadcast = {};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = ::htons(23);
    broadcast.sin_addr.s_addr = ::htonl(INADDR_BROADCAST);
    counts.sent = WallClockSeconds();
    return ::sendto(counts.socket, reinterpret_cast<const char*>(DiscoveryRequest), sizeof DiscoveryRequest, 0,
                    reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast) == sizeof DiscoveryRequest;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: bare_receive <local address> [--idle-ms N] [--max-ms N]\n");
        return 2;
    }
    IN_ADDR address = {};
    if (::InetPtonW(AF_INET, argv[1], &address) != 1) {
        std::fwprintf(stderr, L"bare_receive: not an address: %ls\n", argv[1]);
        return 2;
    }
    counts.localAddress = address.s_addr;
    for (int i = 2; i + 1 < argc; i += 2) {
        const DWORD value = static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10));
        if (std::wcscmp(argv[i], L"--idle-ms") == 0)
            counts.idleMs = value;
        else if (std::wcscmp(argv[i], L"--max-ms") == 0)
            counts.maxMs = value;
    }

    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareReceiveWindow";
    ::RegisterClassW(&wc);
    const HWND window = ::CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window || !OpenSocket(window, address.s_addr) || !SendRequest()) {
        std::fwprintf(stderr, L"bare_receive: socket setup failed: %d\n", ::WSAGetLastError());
        return 1;
    }
    counts.startTick = ::GetTickCount();
    ::SetTimer(window, CheckTimer, 20, nullptr);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);

    std::printf("{\"sent\":%.6f,\"first\":%.6f,\"last\":%.6f,\"count\":%d,\"own\":%d,\"dropped\":%d}\n", counts.sent,
                counts.first, counts.last, counts.count, counts.own, counts.dropped);
    ::closesocket(counts.socket);
    ::DestroyWindow(window);
    ::WSACleanup();
    return 0;
}
