// The replies of serve's JSON API that mirror the command line: a failure
// as {"error": sentence, "status": N} with the HTTP status for its exit
// status, and the routes' plain replies.
#pragma once

#include "engine/Failure.h"
#include "serve/http/HttpMessage.h"

#include <string>

// The HTTP status that tells a client what the exit status tells a user.
int HttpStatusOf(ExitStatus status);

HttpReply JsonReply(int status, std::string json);
HttpReply FailureReply(const Failure& failure);
// A reply that is no command line failure (404, 405, 409), with status 2:
// nothing was done.
HttpReply ErrorReply(int status, const std::string& sentence);
