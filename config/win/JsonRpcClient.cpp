#include "config/win/JsonRpcClient.h"

#include "framework/Socket.h"
#include "framework/WaitCursor.h"

std::string SendJsonRequest(uint32_t ipAddress, const std::string& request)
{
    // The window takes no input while the exchange waits: the cursor says so.
    const CWaitCursor waitCursor;
    char answer[MaxAnswerBytes + 1] = {};  // the extra zero ends an answer that fills the buffer

    sockaddr_in device = {};
    device.sin_family = AF_INET;
    device.sin_port = ::htons(JsonRpcPort);
    device.sin_addr.s_addr = ipAddress;

    CSocket socket;
    socket.SetTimeLimits(ConnectLimitMs, AnswerLimitMs);
    socket.Create();
    if (socket.Connect(reinterpret_cast<const sockaddr*>(&device), sizeof device)) {
        socket.Send(request.data(), static_cast<int>(request.size()));
        socket.Receive(answer, static_cast<int>(MaxAnswerBytes));
    }
    socket.Close();
    return answer;
}
