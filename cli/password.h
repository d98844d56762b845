#pragma once

#include <string>

namespace ravlen::cli {

// The server password, never from the command line: the environment variable RAVLEN_PASSWORD;
// without it, asked for on the terminal without echo (the prompt names user and server); or,
// when standard input is no terminal, its first line (without the line end). Throws CommandError
// when there is none.
std::string ReadPassword(const std::string& user, const std::string& server);

}  // namespace ravlen::cli
