#include "discovery/EthernetPort.h"

#include "discovery/DiscoveryProtocol.h"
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
        owner.Attach(::CreateWindowW(L"RecordWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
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

TEST(CEthernetPortTest, DeliversEachAcceptedAnswerSynchronouslyToItsOwner)
{
    RecordWindow window;
    MarkedPort port(PortAddress);
    port.m_pOwner = &window.owner;
    const uint16_t portNumber = OpenOnLoopback(port);
    UdpPeer device;
    device.SendTo(portNumber, ValidReply, sizeof ValidReply);
    ASSERT_TRUE(PumpUntil([&] { return port.handled == 1; }));

    ASSERT_EQ(window.records.size(), 1u);
    EXPECT_EQ(window.handlerDepthAtDelivery, 1);
    EXPECT_EQ(window.errorCodes[0], 0u);
    const DeviceInfo& info = window.records[0];
    EXPECT_EQ(info.ipAddress, ::htonl(INADDR_LOOPBACK));
    EXPECT_EQ(info.localAddress, PortAddress);
    EXPECT_EQ(info.version, 0x20016u);
    EXPECT_EQ(std::memcmp(info.macAddress, "\x00\x11\x22\x33\x44\x55", 6), 0);
}

TEST(CEthernetPortTest, MalformedDatagramsLeaveNoTraceAndThePortKeepsReceiving)
{
    RecordWindow window;
    MarkedPort port(PortAddress);
    port.m_pOwner = &window.owner;
    const uint16_t portNumber = OpenOnLoopback(port);
    UdpPeer device;
    const uint8_t request[] = {0xFF, 0x04, 0x02, 0xFB};
    uint8_t badSum[sizeof ValidReply];
    std::memcpy(badSum, ValidReply, sizeof badSum);
    badSum[19] ^= 1;
    const std::vector<uint8_t> tooLong(300, 0xFE);
    device.SendTo(portNumber, request, sizeof request);
    device.SendTo(portNumber, badSum, sizeof badSum);
    device.SendTo(portNumber, tooLong.data(), static_cast<int>(tooLong.size()));
    device.SendTo(portNumber, ValidReply, 3);
    device.SendTo(portNumber, ValidReply, sizeof ValidReply);
    ASSERT_TRUE(PumpUntil([&] { return port.handled == 5; }));
    EXPECT_EQ(window.records.size(), 1u);
}

TEST(CEthernetPortTest, ShortAnswerGetsItsMacFromAddressResolutionOrZeros)
{
    RecordWindow window;
    MarkedPort port(PortAddress);
    port.m_pOwner = &window.owner;
    const uint16_t portNumber = OpenOnLoopback(port);
    UdpPeer device;
    const uint8_t minimal[] = {0xFE, 0x04, 0x02, 0xFC};
    device.SendTo(portNumber, minimal, sizeof minimal);
    ASSERT_TRUE(PumpUntil([&] { return port.handled == 1; }));
    ASSERT_EQ(window.records.size(), 1u);
    // Address resolution fails for loopback: the record comes with zeros.
    EXPECT_EQ(std::memcmp(window.records[0].macAddress, "\0\0\0\0\0\0", 6), 0);
    EXPECT_EQ(window.records[0].version, 0u);
}

TEST(CEthernetPortTest, PortWithoutOwnerDiscardsTheRecord)
{
    RecordWindow window;
    MarkedPort port(PortAddress);
    const uint16_t portNumber = OpenOnLoopback(port);
    UdpPeer device;
    device.SendTo(portNumber, ValidReply, sizeof ValidReply);
    ASSERT_TRUE(PumpUntil([&] { return port.handled == 1; }));
    EXPECT_TRUE(window.records.empty());
}

TEST(CEthernetPortTest, DestructorClosesTheSocket)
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
