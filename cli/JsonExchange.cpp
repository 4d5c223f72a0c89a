/*
 * Carries one request to a device over a TCP connection opened for that call alone: connect, send,
 * receive once. The first step that ends the call early leaves the answer text empty and gives the
 * reason as the tail of a sentence, which the caller puts after the device's name. No state
 * changes between calls.
 */
#include "cli/JsonExchange.h"

#include "cli/Socket.h"
#include "cli/ValueText.h"

namespace {

// No answer, and why.
ExchangeAnswer Unanswered(std::string failure) { return {{}, std::move(failure)}; }

}  // namespace

ExchangeAnswer JsonExchange::operator()(uint32_t ipAddress, const std::string& request) const
{
    const std::string port = std::to_string(JsonRpcPort);
    const SocketHandle socket = OpenSocket(SocketKind::Stream);
    if (!socket.IsOpen())
        return Unanswered("could not be reached: no socket: " + SocketErrorText(LastSocketError()));
    // connectMs limits this step alone; answerMs is given to the send and again to the receive, so
    // the three waits can add up.
    switch (ConnectWithin(socket, ipAddress, JsonRpcPort, m_limits.connectMs)) {
    case ConnectResult::Connected:
        break;
    case ConnectResult::Refused:
        return Unanswered("refused the connection to port " + port);
    case ConnectResult::TimedOut:
        return Unanswered("did not accept a connection to port " + port + " within " + SecondsText(m_limits.connectMs) +
                          " s");
    case ConnectResult::Failed:
        return Unanswered("could not be reached on port " + port + ": " + SocketErrorText(LastSocketError()));
    }

    // As in the window: a failed send still lets the receive say what came back.
    SendAll(socket, request, m_limits.answerMs);
    char answer[MaxAnswerBytes] = {};
    std::size_t received = 0;
    switch (ReceiveOnceWithin(socket, answer, sizeof answer, m_limits.answerMs, received)) {
    case ReceiveResult::Received:
        break;
    case ReceiveResult::Closed:
        return Unanswered("closed the connection without answering");
    case ReceiveResult::TimedOut:
        return Unanswered("did not answer within " + SecondsText(m_limits.answerMs) + " s");
    case ReceiveResult::Failed:
        return Unanswered("broke the connection: " + SocketErrorText(LastSocketError()));
    }
    const std::string text = AnswerText(answer, received);
    // Bytes may have come and still give no text; telling that as a failure keeps text and failure
    // from both being empty.
    if (text.empty())
        return Unanswered("answered with an empty text");
    return {text, {}};
}
