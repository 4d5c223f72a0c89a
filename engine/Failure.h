// Why a command ends without doing its work: its exit status and the one
// sentence a user is told on standard error.
#pragma once

#include "engine/ExitStatus.h"

#include <string>

struct Failure {
    ExitStatus status;
    std::string sentence;
};
