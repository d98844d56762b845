#include "cli/server_connection.h"

#include <iostream>

#include "base/environment.h"
#include "base/errors.h"
#include "cli/command_error.h"
#include "cli/output.h"
#include "cli/password.h"
#include "zelmo/client/http_error_texts.h"

namespace ravlen::cli {
namespace {

// Status texts become lines on standard error; the failure texts are kept for the command's
// own message, which also says what failed.
class StatusLines : public ConnectProgress {
 public:
  void SetStatusText(const std::string& text) override {
    if (text != kConnectFailedText) {
      // The welcome message comes from the server.
      std::cerr << TerminalText(text) << '\n' << std::flush;
    }
  }
  void ShowMessage(const std::string& text) override { message = text; }

  std::string message;
};

}  // namespace

ServerConnection::ServerConnection(const ServerAccess& access, const InterruptRequest& interrupt) {
  const std::string password = ReadPassword(access.user, access.server, interrupt);
  TZ20RpcOptions options;
  options.timeout = access.timeout;
  options.caFile = EnvironmentText(kCaFileVariable).value_or("");
  rpc_ = std::make_unique<TZ20Rpc>(access.server, std::move(options));
  StatusLines status;
  // Past a login that it does not keep, the core has logged out again.
  const ConnectResult result = ConnectToServer(*rpc_, access.user, password, status);
  switch (result.outcome) {
    case ConnectOutcome::Connected:
      return;
    case ConnectOutcome::LoginFailed:
      throw CommandError(std::string(kConnectFailedText) + " " + result.failure.text,
                         ErrorKind::Connection);
    case ConnectOutcome::Incompatible:
      throw CommandError(status.message + " (release \"" + result.version.packageString + "\")",
                         ErrorKind::Connection);
  }
}

ServerConnection::~ServerConnection() {
  StatusLines status;
  // A call cut by a stop request leaves the client refusing calls; the logout must still go out.
  rpc_->Rearm();
  DisconnectFromServer(*rpc_, status);
}

}  // namespace ravlen::cli
