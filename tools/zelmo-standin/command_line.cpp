#include "command_line.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "standin_defaults.h"
#include "storage.h"

namespace zelmo_standin {

namespace {

void ParseListen(const std::string& text, ListenConfig& listen) {
  // Splits at the last colon, so "[::1]:8080" gives "[::1]", whose brackets are then removed, and
  // an unbracketed "::1:8080" works too. A colon at position 0, as in ":8080", means there is no
  // host.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw UsageError("--listen needs ADDR:PORT, not \"" + text + "\"");
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string portText = text.substr(colon + 1);
  int port = -1;
  // from_chars accepts '-' but not '+', so "-1" parses and then fails the range test, while "80x"
  // leaves `end` short. `listen` is written only after every test has passed.
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (host.empty() || error != std::errc() || end != portText.data() + portText.size() ||
      port < 0 || port > 65535) {
    throw UsageError("--listen needs ADDR:PORT with a port from 0 to 65535, not \"" + text + "\"");
  }
  listen.host = host;
  listen.port = port;
}

}  // namespace

UserArg ParseUserArg(const std::string& text, const std::string& source) {
  // Only the first two colons split. "u1:pw:Test: User" gives login "u1", password "pw" and
  // display name "Test: User", so a password cannot hold a colon. A missing or empty display name,
  // as in "u1:pw" or "u1:pw:", falls back to the login.
  const size_t first = text.find(':');
  if (first == std::string::npos || first == 0) {
    throw UsageError(source + " needs NAME:PASSWORD[:DISPLAY NAME]");
  }
  UserArg user;
  user.login = text.substr(0, first);
  const size_t second = text.find(':', first + 1);
  user.password =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  user.displayName = second == std::string::npos ? "" : text.substr(second + 1);
  if (user.password.empty()) {
    // The message must not echo the text: it holds a password.
    throw UsageError(source + " needs a password after the name");
  }
  if (user.displayName.empty()) {
    user.displayName = user.login;
  }
  return user;
}

namespace {

void AddUsers(std::istream& lines, const std::string& source, std::vector<UserArg>& users) {
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // Drops the carriage return of CR LF line ends, so it does not become part of a password or
    // display name.
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    users.push_back(ParseUserArg(line, "line " + std::to_string(number) + " of " + source));
  }
  // Only bad() counts as a failure: getline ends the loop by setting eof and fail at the normal
  // end of input.
  if (lines.bad()) {
    throw UsageError("cannot read " + source);
  }
}

}  // namespace

namespace {

// A whole number from 1 to `most`, for `option`.
long long Number(const std::string& option, const std::string& text, const char* unit,
                 long long most) {
  long long n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Zero and negative numbers get the same message as numbers above `most`; so do texts like
  // "100ms".
  if (error != std::errc() || end != text.data() + text.size() || n <= 0 || n > most) {
    throw UsageError(option + " needs " + unit + " from 1 to " + std::to_string(most) + ", not \"" +
                     text + "\"");
  }
  return n;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::optional<std::string>& usersVariable) {
  CommandLine line;
  size_t i = 0;
  // "dump" is recognised only as the first argument; anywhere else it falls through to "unexpected
  // argument".
  if (!args.empty() && args[0] == "dump") {
    line.command = CommandLine::Command::kDump;
    i = 1;
  }
  const bool dump = line.command == CommandLine::Command::kDump;
  bool listenGiven = false;
  for (; i < args.size(); ++i) {
    std::string option = args[i];
    std::string value;
    bool hasValue = false;
    // Only "--" options take the "=" form, split at the first "=". "--db=a=b" gives "a=b", and
    // "--db=" gives an empty value instead of taking the next argument.
    if (const size_t equals = option.find('=');
        option.starts_with("--") && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      hasValue = true;
    }
    // --help ends parsing at once, so later arguments and the checks after the loop are skipped.
    // An error in an earlier argument has already been thrown.
    if (option == "--help" || option == "-h") {
      line.command = CommandLine::Command::kHelp;
      return line;
    }
    // Returns the "=" value if there was one; otherwise it consumes the next argument by advancing
    // `i`, so the loop does not read that argument again as an option.
    auto next = [&]() -> std::string {
      if (hasValue) {
        return value;
      }
      if (i + 1 >= args.size()) {
        throw UsageError(option + " needs a value");
      }
      return args[++i];
    };
    if (option == "--db") {
      line.db = next();
      if (line.db.empty()) {
        throw UsageError("--db needs a file name");
      }
    } else if (dump && option == "--application") {
      line.application = next();
      if (!IsApplication(line.application)) {
        throw UsageError("--application must be Addressbook, Calendar or Tasks");
      }
    } else if (!dump && option == "--listen") {
      ParseListen(next(), line.listen);
      listenGiven = true;
    } else if (!dump && option == "--path") {
      line.listen.path = next();
      if (!line.listen.path.starts_with("/") ||
          line.listen.path.find_first_of(" ?#\t\r\n") != std::string::npos) {
        throw UsageError("--path must start with / and hold no blanks, ? or #");
      }
    } else if (!dump && option == "--tls-cert") {
      line.listen.tlsCert = next();
    } else if (!dump && option == "--tls-key") {
      line.listen.tlsKey = next();
    } else if (!dump && option == "--user") {
      line.users.push_back(ParseUserArg(next(), "--user"));
    } else if (!dump && option == "--users-file") {
      const std::string file = next();
      std::ifstream in(file);
      if (file.empty() || !in) {
        throw UsageError("--users-file: cannot read \"" + file + "\"");
      }
      AddUsers(in, file, line.users);
    } else if (!dump && option == "--release") {
      line.release = next();
      if (line.release.empty()) {
        throw UsageError("--release needs a text");
      }
    } else if (!dump && option == "--request-deadline") {
      // The upper bound, 3600 * 1000 milliseconds, is one hour.
      line.listen.limits.requestDeadline =
          std::chrono::milliseconds(Number(option, next(), "milliseconds", 3600 * 1000));
    } else if (!dump && option == "--idle-timeout") {
      line.listen.limits.idleTimeout =
          std::chrono::milliseconds(Number(option, next(), "milliseconds", 3600 * 1000));
    } else if (!dump && option == "--max-requests") {
      line.listen.limits.maxRequests = Number(option, next(), "requests", 1000000);
    } else if (dump && option == "--connections") {
      line.connections = true;
    } else if (!dump && option == "--fault") {
      const std::string rule = next();
      const auto fault = ParseFaultRule(rule);
      if (!fault) {
        throw UsageError("--fault needs METHOD:N:KIND, not \"" + rule + "\"");
      }
      line.faults.push_back(*fault);
    } else {
      // Only options are named back: a stray value might be a password.
      throw UsageError(option.starts_with("-") ? "unknown option \"" + option + "\""
                                               : "unexpected argument");
    }
  }
  if (dump) {
    if (line.db.empty()) {
      throw UsageError("dump needs --db FILE");
    }
    return line;
  }
  // Exactly one of the two TLS files is refused; both or neither pass.
  if (line.listen.tlsCert.empty() != line.listen.tlsKey.empty()) {
    throw UsageError("--tls-cert and --tls-key go together");
  }
  // TLS without --listen moves the default port to 8443; an explicit --listen keeps its own port,
  // 8080 included.
  if (!listenGiven && !line.listen.tlsCert.empty()) {
    line.listen.port = 8443;
  }
  // Accounts from the environment come after those from the command line, and only when serving,
  // since dump has already returned above.
  if (usersVariable) {
    std::istringstream in(*usersVariable);
    AddUsers(in, kUsersVariable, line.users);
  }
  // The built-in account is used only when no account came from --user, --users-file or the
  // environment; its text goes through the same parser.
  if (line.users.empty()) {
    line.users.push_back(ParseUserArg(ZELMO_STANDIN_DEFAULT_ACCOUNT, "the built-in account"));
  }
  return line;
}

std::string UsageText() {
  return "usage: zelmo-standin [--listen ADDR:PORT] [--path /index.php]\n"
         "                     [--tls-cert FILE --tls-key FILE] [--db FILE]\n"
         "                     [--user NAME:PASSWORD[:DISPLAY NAME]]... [--users-file FILE]\n"
         "                     [--release TEXT]\n"
         "                     [--request-deadline MS] [--idle-timeout MS] [--max-requests N]\n"
         "                     [--fault METHOD:N:KIND]...\n"
         "       zelmo-standin dump --db FILE [--application Addressbook|Calendar|Tasks]\n"
         "       zelmo-standin dump --db FILE --connections\n"
         "\n"
         "A stand-in Zelmo 2.0 server for tests and demonstrations.\n"
         "  --listen    address and port (default 127.0.0.1:8080, 8443 with TLS; port 0 picks "
         "one)\n"
         "  --path      the JSON-RPC path (default /index.php)\n"
         "  --db        keep everything in this SQLite file (default: in memory)\n"
         "  --user      an account; without any, the built-in demonstration account. Other\n"
         "              local users can read it in the process list: prefer --users-file or\n"
         "              ZELMO_STANDIN_USERS for real passwords\n"
         "  --users-file  accounts from a file, one NAME:PASSWORD[:DISPLAY NAME] a line;\n"
         "              blank lines and lines starting with # are skipped\n"
         "  --release   the release text the server reports (default 2013.03.1)\n"
         "  --request-deadline\n"
         "              milliseconds a client has for the TLS handshake and for each request's\n"
         "              headers and body (default 10000)\n"
         "  --idle-timeout\n"
         "              milliseconds a kept connection waits for the next request (default 5000)\n"
         "  --max-requests\n"
         "              requests one connection carries before the server closes it (default 100)\n"
         "  --fault     make every Nth call of METHOD (* for all) fail; KIND is rpc-error, html,\n"
         "              empty, drop or slow:MS\n"
         "  dump        print what a database holds as JSON lines; with --connections only the\n"
         "              number of connections the server has accepted\n"
         "\n"
         "ZELMO_STANDIN_USERS, when set, holds more accounts, one a line as in --users-file.\n"
         "A database file the server creates is readable by its owner only.\n";
}

}  // namespace zelmo_standin
