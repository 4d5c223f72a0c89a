#include "config/win/JsonRpcClient.h"

#include "framework/AsyncSocket.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"

#include <functional>
#include <string>
#include <thread>

namespace {

// The exchange always goes to port 2353, so each test's peer listens there on
// a loopback address of its own (127.0.0.n), clear of earlier connections.
uint32_t PeerAddress(int n) { return ::htonl(0x7F000000u | n); }

// A TCP peer that runs `behaviour` with the first accepted connection on a
// thread of its own and keeps every byte it read.
class TcpPeer {
public:
    using Behaviour = std::function<void(SOCKET, TcpPeer&)>;

    TcpPeer(int n, Behaviour behaviour)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = LoopbackAddress(JsonRpcPort);
        local.sin_addr.s_addr = PeerAddress(n);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        ::listen(m_listener, 1);
        m_thread = std::thread([this, behaviour] {
            const SOCKET connection = ::accept(m_listener, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            ++accepted;
            behaviour(connection, *this);
            ::closesocket(connection);
        });
    }
    ~TcpPeer() { Finish(); }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // Stops listening and waits for the connection's behaviour to end.
    void Finish()
    {
        if (m_listener != INVALID_SOCKET) {
            ::closesocket(m_listener);
            m_listener = INVALID_SOCKET;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    // Reads until `count` bytes came or the client closed.
    void Read(SOCKET connection, size_t count = SIZE_MAX)
    {
        char buffer[4096];
        while (received.size() < count) {
            const int n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
    }

    std::string received;
    int accepted = 0;

private:
    SOCKET m_listener;
    std::thread m_thread;
};

const std::string Request = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

struct Outcome {
    std::string answer;    // what SendJsonRequest returned
    std::string received;  // every byte the peer read
    int accepted;
};

Outcome Exchange(int n, TcpPeer::Behaviour behaviour)
{
    TcpPeer peer(n, std::move(behaviour));
    Outcome outcome;
    outcome.answer = SendJsonRequest(PeerAddress(n), Request);
    peer.Finish();
    outcome.received = peer.received;
    outcome.accepted = peer.accepted;
    return outcome;
}

void Answer(SOCKET c, const std::string& text) { ::send(c, text.data(), static_cast<int>(text.size()), 0); }

}  // namespace

TEST(SendJsonRequestTest, UnreachableDeviceGivesAnEmptyAnswer)
{
    // Nothing listens on 127.0.0.9: the connection is refused.
    EXPECT_EQ(SendJsonRequest(PeerAddress(9), Request), "");
    // The test namespace has no route to this address.
    EXPECT_EQ(SendJsonRequest(::htonl(0x0A636363), Request), "");
}

TEST(SendJsonRequestTest, SendsExactlyTheRequestBytesAndReturnsTheAnswer)
{
    const Outcome outcome = Exchange(10, [](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        Answer(c, "{\"result\":1}");
        p.Read(c);  // anything more would show up here before the client closes
    });
    EXPECT_EQ(outcome.answer, "{\"result\":1}");
    EXPECT_EQ(outcome.received, Request);  // no terminator, nothing before or after
}

TEST(SendJsonRequestTest, PeerThatClosesWithoutAnsweringGivesAnEmptyAnswerAtOnce)
{
    const DWORD start = ::GetTickCount();
    const Outcome outcome = Exchange(11, [](SOCKET c, TcpPeer& p) { p.Read(c, Request.size()); });
    EXPECT_EQ(outcome.accepted, 1);
    EXPECT_EQ(outcome.answer, "");
    // The close ends the wait: it does not run to the answer limit.
    EXPECT_LT(::GetTickCount() - start, 2000u);
}

TEST(SendJsonRequestTest, FullBufferWithoutZeroByteIsTheWholeAnswer)
{
    const std::string big(1024, 'x');
    const Outcome outcome = Exchange(12, [&](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        Answer(c, big + "tail that does not fit");
        p.Read(c);
    });
    EXPECT_EQ(outcome.answer, big);
}

TEST(SendJsonRequestTest, AnswerEndsAtItsFirstZeroByte)
{
    const Outcome outcome = Exchange(13, [](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        Answer(c, std::string("{\"a\":1}\0{\"b\":2}", 15));
        p.Read(c);
    });
    EXPECT_EQ(outcome.answer, "{\"a\":1}");
}

TEST(SendJsonRequestTest, AnswerInTwoPiecesGivesOnlyTheFirst)
{
    const Outcome outcome = Exchange(14, [](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        Answer(c, "{\"first\":");
        ::Sleep(300);
        Answer(c, "\"piece\"}");
        p.Read(c);
    });
    EXPECT_EQ(outcome.answer, "{\"first\":");
}

TEST(SendJsonRequestTest, PeerThatNeverAnswersGivesAnEmptyAnswerAfterTheLimit)
{
    DWORD waited = 0;
    const Outcome outcome = Exchange(15, [&](SOCKET c, TcpPeer& p) {
        const DWORD start = ::GetTickCount();
        p.Read(c);  // neither answers nor closes: the client gives up and closes
        waited = ::GetTickCount() - start;
    });
    EXPECT_EQ(outcome.answer, "");
    EXPECT_EQ(outcome.received, Request);
    EXPECT_GE(waited + 100, AnswerLimitMs);
}

namespace {

// A visible window that counts its repaints and a posted message, and notes
// the thread's cursor at its last repaint.
class CountingWindow {
public:
    CountingWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &CountingWindow::Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CountingWindow";
        ::RegisterClassW(&wc);
        hWnd = ::CreateWindowW(L"CountingWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ::ShowWindow(hWnd, SW_SHOWNOACTIVATE);
        PumpFor(100);
        paints = posted = 0;
    }
    ~CountingWindow() { ::DestroyWindow(hWnd); }

    HWND hWnd;
    static int paints;
    static int posted;
    static HCURSOR cursorAtPaint;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            ::BeginPaint(h, &ps);
            ::EndPaint(h, &ps);
            ++paints;
            cursorAtPaint = ::GetCursor();
            return 0;
        }
        if (message == WM_USER) {
            ++posted;
            return 0;
        }
        return ::DefWindowProcW(h, message, wParam, lParam);
    }
};
int CountingWindow::paints = 0;
int CountingWindow::posted = 0;
HCURSOR CountingWindow::cursorAtPaint = nullptr;

class CountingSocket : public CAsyncSocket {
public:
    void OnReceive(int) override
    {
        char buffer[64];
        if (ReceiveFrom(buffer, sizeof buffer, nullptr, nullptr) > 0)
            ++received;
    }
    int received = 0;
};

}  // namespace

TEST(SendJsonRequestTest, WhileWaitingOnlyRepaintingIsServed)
{
    CountingWindow window;
    CountingSocket discovery;
    ASSERT_TRUE(discovery.Socket(SOCK_DGRAM, FD_READ, 0, AF_INET));
    const sockaddr_in local = LoopbackAddress(0);
    ::bind(discovery.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    const uint16_t discoveryPort = BoundPort(discovery.m_hSocket);

    int paintsDuringExchange = -1;
    const Outcome outcome = Exchange(16, [&](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        // A discovery answer and a repaint arrive while the client waits.
        UdpPeer device;
        device.SendTo(discoveryPort, "answer", 6);
        ::InvalidateRect(window.hWnd, nullptr, TRUE);
        ::Sleep(500);
        paintsDuringExchange = CountingWindow::paints;
        Answer(c, "{}");
        p.Read(c);
    });
    ::PostMessageW(window.hWnd, WM_USER, 0, 0);  // posted before the next exchange
    EXPECT_EQ(outcome.answer, "{}");
    EXPECT_EQ(paintsDuringExchange, 1);
    EXPECT_EQ(discovery.received, 0);  // held during the exchange

    const Outcome second = Exchange(17, [](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        ::Sleep(200);
        Answer(c, "{}");
        p.Read(c);
    });
    EXPECT_EQ(CountingWindow::posted, 0);  // input and posted messages wait
    EXPECT_EQ(discovery.received, 0);

    ASSERT_TRUE(PumpUntil([&] { return discovery.received == 1 && CountingWindow::posted == 1; }));
}

TEST(SendJsonRequestTest, ShowsTheWaitCursorForTheLengthOfTheExchange)
{
    CountingWindow window;
    const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    const Outcome outcome = Exchange(18, [&](SOCKET c, TcpPeer& p) {
        p.Read(c, Request.size());
        // Repainted while the client waits for the answer.
        ::InvalidateRect(window.hWnd, nullptr, TRUE);
        ::Sleep(300);
        Answer(c, "{}");
        p.Read(c);
    });
    EXPECT_EQ(outcome.answer, "{}");
    EXPECT_EQ(CountingWindow::paints, 1);
    EXPECT_EQ(CountingWindow::cursorAtPaint, ::LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(::GetCursor(), arrow);

    // A failed exchange gives the cursor back too.
    EXPECT_EQ(SendJsonRequest(PeerAddress(9), Request), "");
    EXPECT_EQ(::GetCursor(), arrow);
}
