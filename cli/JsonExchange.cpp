#include "cli/JsonExchange.h"

#include "cli/CommandLine.h"
#include "cli/Socket.h"

std::string JsonExchange::operator()(uint32_t ipAddress, const std::string& request)
{
    m_failure.clear();
    const std::string port = std::to_string(JsonRpcPort);
    const Socket socket = OpenSocket(SocketKind::Stream);
    if (!socket.IsOpen()) {
        m_failure = "could not be reached: no socket: " + SocketErrorText(LastSocketError());
        return {};
    }
    switch (ConnectWithin(socket, ipAddress, JsonRpcPort, m_limits.connectMs)) {
    case ConnectResult::Connected:
        break;
    case ConnectResult::Refused:
        m_failure = "refused the connection to port " + port;
        return {};
    case ConnectResult::TimedOut:
        m_failure = "did not accept a connection to port " + port + " within " + SecondsText(m_limits.connectMs) + " s";
        return {};
    case ConnectResult::Failed:
        m_failure = "could not be reached on port " + port + ": " + SocketErrorText(LastSocketError());
        return {};
    }

    // As in the window: a failed send still lets the receive say what came back.
    SendAll(socket, request, m_limits.answerMs);
    char answer[MaxAnswerBytes] = {};
    std::size_t received = 0;
    switch (ReceiveOnceWithin(socket, answer, sizeof answer, m_limits.answerMs, received)) {
    case ReceiveResult::Received:
        break;
    case ReceiveResult::Closed:
        m_failure = "closed the connection without answering";
        return {};
    case ReceiveResult::TimedOut:
        m_failure = "did not answer within " + SecondsText(m_limits.answerMs) + " s";
        return {};
    case ReceiveResult::Failed:
        m_failure = "broke the connection: " + SocketErrorText(LastSocketError());
        return {};
    }
    const std::string text = AnswerText(answer, received);
    if (text.empty())
        m_failure = "answered with an empty text";
    return text;
}
