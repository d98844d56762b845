#pragma once

#include <memory>
#include <string>

#include "cli/command_options.h"
#include "cli/interrupt.h"
#include "core/connection.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen::cli {

// A logged-in session with the server of the command line, logged out when the object ends.
// Connecting takes the window's steps: log in, read the version, check the release year. The
// status texts go to standard error; a connection that fails throws CommandError with the
// window's text and what failed.
class ServerConnection {
 public:
  // A stop request while the password is asked for ends the prompt.
  ServerConnection(const ServerAccess& access, const InterruptRequest& interrupt);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  TZ20Rpc& rpc() { return *rpc_; }

 private:
  std::unique_ptr<TZ20Rpc> rpc_;
};

}  // namespace ravlen::cli
