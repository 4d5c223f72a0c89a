/*
 * Runs one blocking exchange over a fresh socket and reduces its outcome to a string, without
 * telling one kind of failure from another.
 */
#include "config/win/JsonRpcClient.h"

#include "framework/Socket.h"
#include "framework/WaitCursor.h"
#include "net/SocketAddress.h"

std::string SendJsonRequest(uint32_t ipAddress, const std::string& request)
{
    // The window takes no input while the exchange waits: the cursor says so.
    const CWaitCursor waitCursor;
    const sockaddr_in device = Ipv4SocketAddress(ipAddress, JsonRpcPort);
    char answer[MaxAnswerBytes];
    // Stays 0 when connecting fails, so AnswerText reads nothing from the uninitialized buffer.
    int received = 0;

    CSocket socket;
    socket.SetTimeLimits(ConnectLimitMs, AnswerLimitMs);
    socket.Create();
    if (socket.Connect(reinterpret_cast<const sockaddr*>(&device), sizeof device)) {
        socket.Send(request.data(), static_cast<int>(request.size()));
        received = socket.Receive(answer, static_cast<int>(sizeof answer));
    }
    socket.Close();
    // A negative result must become 0 before the cast, which would turn it into a huge count.
    return AnswerText(answer, received > 0 ? static_cast<std::size_t>(received) : 0);
}
