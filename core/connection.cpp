/*
 * Runs the login steps against the server. It logs in, shows the welcome, asks for the version,
 * reads the release year from the package string and turns away servers older than
 * kFirstCompatibleYear. Each failure after an accepted login logs out again, and logging out
 * reports its result both as a status text and as a boolean.
 */
#include "core/connection.h"

#include <charconv>

#include "base/errors.h"

namespace ravlen {

std::string ComposeServerAddress(const std::string& scheme, const std::string& domain,
                                 const std::string& uri) {
  return scheme + domain + "/" + uri;
}

int ReleaseYear(const std::string& packageString) {
  const std::string year = packageString.substr(0, 4);
  // A leading plus sign is read as the number's sign, as a minus sign is.
  const char* begin = year.data();
  const char* const end = year.data() + year.size();
  if (begin != end && *begin == '+')
    ++begin;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // "2015.1" gives 2015 and "+201" gives 201. "20a5" stops early, leaving ptr != end, so it
  // throws, and "+" alone leaves nothing to read, so it throws too.
  if (year.empty() || ec != std::errc() || ptr != end || begin == end) {
    throw EConvertError("\"" + year + "\" is an invalid integer");
  }
  return value;
}

ConnectResult ConnectToServer(ZelmoServer& server, const std::string& user,
                              const std::string& password, ConnectProgress& progress) {
  ConnectResult result;
  Result<std::string> welcome = server.Login(user, password);
  if (!welcome) {
    result.outcome = ConnectOutcome::LoginFailed;
    result.failure = welcome.failure();
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  result.welcome = std::move(welcome).value();
  progress.SetStatusText(kServerAnswersText + result.welcome);

  Result<TZ20RpcVersion> version = server.GetRegistryData();
  if (!version) {
    // Without the version there is no telling whether the server speaks our protocol.
    result.outcome = ConnectOutcome::LoginFailed;
    result.failure = version.failure();
    (void)server.Logout();
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  result.version = std::move(version).value();
  try {
    result.releaseYear = ReleaseYear(result.version.packageString);
  } catch (const EConvertError&) {
    (void)server.Logout();
    throw;
  }
  // A year of 2011 gives Incompatible, while 2012 is accepted.
  if (result.releaseYear < kFirstCompatibleYear) {
    (void)server.Logout();
    result.outcome = ConnectOutcome::Incompatible;
    progress.ShowMessage(kIncompatibleText);
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  result.outcome = ConnectOutcome::Connected;
  return result;
}

bool DisconnectFromServer(ZelmoServer& server, ConnectProgress& progress) {
  const bool loggedOut = server.Logout().ok();
  progress.SetStatusText(loggedOut ? kLoggedOutText : kLogoutFailedText);
  return loggedOut;
}

}  // namespace ravlen
