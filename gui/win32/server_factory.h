#pragma once

// The server client the program connects with: TZ20Rpc where the build has a server client, else
// a stand-in that answers every call as unreachable, saying why.

#include <functional>
#include <memory>
#include <string>

#include "zelmo/zelmo_server.h"

namespace ravlen {

std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> ProgramServerFactory();

}  // namespace ravlen
