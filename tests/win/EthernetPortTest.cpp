#include "discovery/win/EthernetPort.h"

#include "discovery/DiscoveryProtocol.h"
#include "discovery/win/EthernetPorts.h"
#include "framework/Wnd.h"

#include <gtest/gtest.h>

#include "SocketTestSupport.h"

#include <cstring>
#include <vector>

namespace {

// A plain window that keeps a copy of every record it is sent, and notes
// whether the record was still valid on the sender's stack during the call.
class RecordWindow {
public:
    RecordWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &RecordWindow::Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RecordWindow";
        ::RegisterClassW(&wc);
        owner.m_hWnd = ::CreateWindowW(L"RecordWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        current = this;
    }
    ~RecordWindow()
    {
        ::DestroyWindow(owner.Detach());
        current = nullptr;
    }

    CWnd owner;
    std::vector<DeviceInfo> records;
    std::vector<WPARAM> errorCodes;
    int handlerDepthAtDelivery = 0;

    static int insideOnReceive;

private:
    static RecordWindow* current;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == UWM_ETHERNET_RECEIVE && current) {
            current->records.push_back(*reinterpret_cast<const DeviceInfo*>(lParam));
            current->errorCodes.push_back(wParam);
            current->handlerDepthAtDelivery = insideOnReceive;
            return 1;
        }
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
};
RecordWindow* RecordWindow::current = nullptr;
int RecordWindow::insideOnReceive = 0;

// A port that marks when its receive handler runs, so the test can tell that
// the record was delivered from inside it (a synchronous send).
class MarkedPort : public CEthernetPort {
public:
    using CEthernetPort::CEthernetPort;
    void OnReceive(int nErrorCode) override
    {
        ++RecordWindow::insideOnReceive;
        CEthernetPort::OnReceive(nErrorCode);
        --RecordWindow::insideOnReceive;
        ++handled;
    }
    int handled = 0;
};

uint16_t OpenOnLoopback(CEthernetPort& port)
{
    EXPECT_TRUE(port.Socket(SOCK_DGRAM, FD_READ | FD_WRITE, 0, AF_INET));
    const sockaddr_in local = LoopbackAddress(0);
    EXPECT_EQ(::bind(port.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    return BoundPort(port.m_hSocket);
}

const uint8_t ValidReply[] = {0xFE, 0x14, 0x02, 0x01, 0x07, 0x78, 0x56, 0x34, 0x12, 0x00,
                              0x11, 0x22, 0x33, 0x44, 0x55, 0x16, 0x00, 0x02, 0x00, 0xB9};
constexpr uint32_t PortAddress = 0x0A4D0101;  // any value: the port only reports it

}  // namespace

TEST(UwmEthernetReceiveTest, IsTheRegisteredNumberOfItsName)
{
    EXPECT_GE(UWM_ETHERNET_RECEIVE, 0xC000u);
    EXPECT_EQ(UWM_ETHERNET_RECEIVE,
              ::RegisterWindowMessageW(L"UWM_ETHERNET_RECEIVE_EC5C4A1B-261E-4C67-BDE4-42B549AE1EC0"));
}

// A port on a loopback address of the test, owned by a recording window, and
// a device that sends to it.
class CEthernetPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port.m_pOwner = &window.owner;
        portNumber = OpenOnLoopback(port);
    }

    // Sends the datagrams and serves notifications until each has been handled.
    void Deliver(std::initializer_list<std::vector<uint8_t>> datagrams)
    {
        for (const auto& datagram : datagrams)
            device.SendTo(portNumber, datagram.data(), static_cast<int>(datagram.size()));
        const int expected = port.handled + static_cast<int>(datagrams.size());
        ASSERT_TRUE(PumpUntil([&] { return port.handled == expected; }));
    }

    RecordWindow window;
    MarkedPort port{PortAddress};
    uint16_t portNumber = 0;
    UdpPeer device;
};

const std::vector<uint8_t> Valid(std::begin(ValidReply), std::end(ValidReply));

TEST_F(CEthernetPortTest, DeliversEachAcceptedAnswerSynchronouslyToItsOwner)
{
    Deliver({Valid});
    ASSERT_EQ(window.records.size(), 1u);
    EXPECT_EQ(window.handlerDepthAtDelivery, 1);
    EXPECT_EQ(window.errorCodes[0], 0u);
    const DeviceInfo& info = window.records[0];
    EXPECT_EQ(info.ipAddress, ::htonl(INADDR_LOOPBACK));
    EXPECT_EQ(info.localAddress, PortAddress);
    EXPECT_EQ(info.version, 0x20016u);
    EXPECT_EQ(std::memcmp(info.macAddress, "\x00\x11\x22\x33\x44\x55", 6), 0);
}

TEST_F(CEthernetPortTest, MalformedDatagramsLeaveNoTraceAndThePortKeepsReceiving)
{
    std::vector<uint8_t> badSum = Valid;
    badSum[19] ^= 1;
    const std::vector<uint8_t> request = {0xFF, 0x04, 0x02, 0xFB};
    const std::vector<uint8_t> tooLong(300, 0xFE);
    const std::vector<uint8_t> cut(Valid.begin(), Valid.begin() + 3);
    Deliver({request, badSum, tooLong, cut, Valid});
    EXPECT_EQ(window.records.size(), 1u);
}

TEST_F(CEthernetPortTest, ShortAnswerGetsItsMacFromAddressResolutionOrZeros)
{
    Deliver({{0xFE, 0x04, 0x02, 0xFC}});
    ASSERT_EQ(window.records.size(), 1u);
    // Address resolution fails for loopback: the record comes with zeros.
    EXPECT_EQ(std::memcmp(window.records[0].macAddress, "\0\0\0\0\0\0", 6), 0);
    EXPECT_EQ(window.records[0].version, 0u);
}

TEST_F(CEthernetPortTest, PortWithoutOwnerDiscardsTheRecord)
{
    port.m_pOwner = nullptr;
    Deliver({Valid});
    EXPECT_TRUE(window.records.empty());
}

TEST(CEthernetPortDestructorTest, ClosesTheSocket)
{
    uint16_t portNumber = 0;
    {
        MarkedPort port(PortAddress);
        portNumber = OpenOnLoopback(port);
    }
    // The port number is free again.
    MarkedPort again(PortAddress);
    ASSERT_TRUE(again.Socket(SOCK_DGRAM, FD_READ, 0, AF_INET));
    const sockaddr_in local = LoopbackAddress(portNumber);
    EXPECT_EQ(::bind(again.m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
}

// A port opened the way a search opens it, on a loopback address of the test.
class OpenedPortTest : public ::testing::Test {
protected:
    static constexpr uint32_t Address = 0x7F000002;  // 127.0.0.2, host order

    MarkedPort port{::htonl(Address)};
};

TEST_F(OpenedPortTest, IsBoundToItsAddressAndPort23WithBroadcastAllowed)
{
    ASSERT_EQ(OpenEthernetPort(port), 0);
    sockaddr_in bound = {};
    int length = sizeof bound;
    ::getsockname(port.m_hSocket, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(bound.sin_addr.s_addr, ::htonl(Address));
    EXPECT_EQ(::ntohs(bound.sin_port), DISCOVERY_PORT);
    int broadcast = 0;
    length = sizeof broadcast;
    ::getsockopt(port.m_hSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&broadcast), &length);
    EXPECT_NE(broadcast, 0);
}

TEST_F(OpenedPortTest, HoldsABurstLargerThanTheSystemsDefaultBuffer)
{
    ASSERT_EQ(OpenEthernetPort(port), 0);
    // The default receive buffer holds about 255 datagrams of this size
    // (Linux under wine); all of these are queued before any is read.
    const std::vector<uint8_t> answer(84, 0xAA);
    constexpr int Burst = 400;
    sockaddr_in to = LoopbackAddress(DISCOVERY_PORT);
    to.sin_addr.s_addr = ::htonl(Address);
    const SOCKET raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (int i = 0; i < Burst; ++i)
        ::sendto(raw, reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::closesocket(raw);
    EXPECT_TRUE(PumpUntil([&] { return port.handled == Burst; }, 5000));
    EXPECT_EQ(port.handled, Burst);
}

TEST_F(OpenedPortTest, FailedBindLeavesNoSocketAndGivesTheBindsError)
{
    ASSERT_EQ(OpenEthernetPort(port), 0);
    MarkedPort second(::htonl(Address));
    EXPECT_EQ(OpenEthernetPort(second), WSAEADDRINUSE);
    EXPECT_EQ(::WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(second.m_hSocket, INVALID_SOCKET);
}
