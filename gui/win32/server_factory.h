#pragma once

// The server client the program connects with: TZ20Rpc where the build has a server client, else
// a stand-in that answers every call as unreachable, saying why.

#include <functional>
#include <memory>
#include <string>

#include "zelmo/zelmo_server.h"

namespace ravlen {

// caFile: a PEM file of further certificate authorities to trust (RAVLEN_CA_FILE), empty for none.
std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> ProgramServerFactory(
    const std::string& caFile = {});

}  // namespace ravlen
