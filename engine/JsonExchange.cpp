/*
 * Carries one request to a device over a TCP connection opened for it, and turns each way this can
 * end into an ExchangeAnswer. The call operator asks the stop and the path's checks, connects
 * through Connect, asks them again, then sends and receives. An empty `failure` is the sign of
 * success throughout: Connect returns it for a connection made, and the call operator goes on only
 * then.
 */
#include "engine/JsonExchange.h"

#include "config/NetworkSettings.h"

#include "engine/Socket.h"
#include "engine/ValueText.h"

namespace {

// No answer, and why.
ExchangeAnswer Unanswered(std::string failure) { return {{}, std::move(failure), std::nullopt}; }

// Fills `stopped` as well as `failure`, unlike Unanswered: that is how a caller tells a request
// that never went out from a device that gave no answer.
ExchangeAnswer Abandoned()
{
    return {{}, "was not sent the request", Failure{ExitStatus::Interrupted, "interrupted before the request went out"}};
}

// The connection along the path, or why there is none (`failure` set).
ExchangeAnswer Connect(const SocketHandle& socket, const ExchangePath& path, uint32_t ipAddress, unsigned limitMs,
                       const WorkStop& stop)
{
    const std::string port = std::to_string(JsonRpcPort);
    // The caller passes on OpenSocket's result untested, so a socket that could not be opened is
    // reported here, before another socket call can replace the last error.
    if (!socket.IsOpen())
        return Unanswered("could not be reached: no socket: " + SocketErrorText(LastSocketError()));
    // With a local address of 0 this step is skipped, and `interfaceName` then has no effect.
    if (path.localAddress && !LeaveFrom(socket, path.localAddress, path.interfaceName))
        return Unanswered("could not be reached from the local address that heard it: " +
                          SocketErrorText(LastSocketError()));
    switch (ConnectWithin(socket, ipAddress, JsonRpcPort, limitMs, [&stop] { return stop.Asked(); }, StopCheckMs)) {
    case ConnectResult::Connected:
        return {};
    case ConnectResult::Abandoned:
        return Abandoned();
    case ConnectResult::Refused:
        return Unanswered("refused the connection to port " + port);
    case ConnectResult::TimedOut:
        return Unanswered("did not accept a connection to port " + port + " within " + SecondsText(limitMs) + " s");
    // Leaves the switch for the return below it, which adds the system's reason.
    case ConnectResult::Failed:
        break;
    }
    return Unanswered("could not be reached on port " + port + ": " + SocketErrorText(LastSocketError()));
}

}  // namespace

ExchangeAnswer JsonExchange::operator()(uint32_t ipAddress, const std::string& request,
                                        const std::function<void()>& sending) const
{
    if (m_stop.Asked())
        return Abandoned();
    if (m_path.check) {
        if (std::optional<Failure> refused = m_path.check(false))
            return {{}, "was not sent the request", std::move(refused)};
    }
    const SocketHandle socket = OpenSocket(SocketKind::Stream);
    ExchangeAnswer connected = Connect(socket, m_path, ipAddress, m_limits.connectMs, m_stop);
    if (!connected.failure.empty())
        return connected;
    // Checked on the connection just made: the host has resolved the address
    // for it by now, and the check reads what the request will go to.
    if (m_path.check) {
        if (std::optional<Failure> refused = m_path.check(true))
            return {{}, "was not sent the request", std::move(refused)};
    }
    // The request is compared as exact text: a read request that differs from ReadSettingsRequest
    // by a single space counts as a change and has to pass changeCheck.
    if (m_path.changeCheck && request != ReadSettingsRequest) {
        if (std::optional<Failure> refused = m_path.changeCheck())
            return {{}, "was not sent the request", std::move(refused)};
    }
    // Connecting and the checks take time, so the stop is asked once more. This is the last place
    // it counts: from here on only the time limits end the exchange.
    if (m_stop.Asked())
        return Abandoned();
    if (sending)
        sending();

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
    // An empty text is made a failure, so that an answer without `failure` always has text in it.
    if (text.empty())
        return Unanswered("answered with an empty text");
    return {text, {}, std::nullopt};
}
