#pragma once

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
  std::string application;  // empty: all
};

// "NAME:PASSWORD[:DISPLAY NAME]"; the display name defaults to the name.
UserArg ParseUserArg(const std::string& text);

// The arguments after the program name. Throws UsageError for anything it cannot use.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace zelmo_standin
