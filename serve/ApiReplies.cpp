/*
 * Turns an engine failure into an HTTP reply: its exit status picks the HTTP status, so NoAnswer
 * becomes 504, while the exit code and the sentence are passed on beside it.
 */
#include "serve/ApiReplies.h"

int HttpStatusOf(ExitStatus status)
{
    switch (status) {
    case ExitStatus::Done: return 200;
    case ExitStatus::PlanNotDone: return 200;
    case ExitStatus::BadInput: return 400;
    case ExitStatus::Refused: return 502;
    case ExitStatus::NoAnswer: return 504;
    case ExitStatus::NotSettings: return 502;
    case ExitStatus::NotFound: return 404;
    case ExitStatus::NoSockets: return 503;
    case ExitStatus::NotSafelyReached: return 409;
    case ExitStatus::Interrupted: return 503;
    }
    // Reached only by a value outside the cases above; without a default label, a compiler can
    // warn of an ExitStatus that has no case.
    return 500;
}

HttpReply JsonReply(int status, std::string json)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(json);
    return reply;
}

HttpReply FailureReply(const Failure& failure)
{
    return ErrorReply(HttpStatusOf(failure.status), ExitCode(failure.status), failure.sentence);
}

HttpReply ErrorReply(int status, const std::string& sentence)
{
    return ErrorReply(status, ExitCode(ExitStatus::BadInput), sentence);
}
