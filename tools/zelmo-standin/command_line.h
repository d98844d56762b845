#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "faults.h"
#include "http_frontend.h"

namespace zelmo_standin {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UserArg {
  std::string login, password, displayName;
};

struct CommandLine {
  enum class Command { kServe, kDump, kHelp };
  Command command = Command::kServe;
  // serve
  ListenConfig listen;
  std::string db;  // empty: in memory (serve); required for dump
  std::vector<UserArg> users;
  std::string release = "2013.03.1";
  std::vector<FaultRule> faults;
  // dump
  std::string application;   // empty: all
  bool connections = false;  // only the count of accepted connections
};

// The environment variable that may hold accounts, one NAME:PASSWORD[:DISPLAY NAME] a line.
inline constexpr const char* kUsersVariable = "ZELMO_STANDIN_USERS";

// "NAME:PASSWORD[:DISPLAY NAME]"; the display name defaults to the name. `source` names where the
// text came from in an error, which never repeats the text.
UserArg ParseUserArg(const std::string& text, const std::string& source);

// The arguments after the program name, and the value of kUsersVariable when it is set. Throws
// UsageError for anything it cannot use.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::optional<std::string>& usersVariable = std::nullopt);

std::string UsageText();

}  // namespace zelmo_standin
