#pragma once

#include <string>

#include "cli/interrupt.h"

namespace ravlen::cli {

// The server password, never from the command line: the environment variable RAVLEN_PASSWORD;
// without it, asked for on the terminal without echo (the prompt names user and server); or,
// when standard input is no terminal, its first line (without the line end). Throws CommandError
// when there is none.
// A stop request while the terminal is asked ends the prompt (CommandError, kind Cancelled).
std::string ReadPassword(const std::string& user, const std::string& server,
                         const InterruptRequest& interrupt);

}  // namespace ravlen::cli
