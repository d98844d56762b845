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
  if (year.empty() || ec != std::errc() || ptr != end || begin == end) {
    throw EConvertError("\"" + year + "\" is an invalid integer");
  }
  return value;
}

ConnectResult ConnectToServer(ZelmoServer& server, const std::string& user,
                              const std::string& password, ConnectProgress& progress) {
  ConnectResult result;
  const std::optional<std::string> welcome = server.Login(user, password);
  if (!welcome) {
    result.outcome = ConnectOutcome::LoginFailed;
    result.errorKind = server.LastCallError().kind;
    result.reason = server.LastCallError().text;
    if (result.errorKind == TZ20RpcErrorKind::None) {
      // The server answered with a result that does not say success.
      result.errorKind = TZ20RpcErrorKind::Refused;
      result.reason = "The server did not accept the user name and password";
    }
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  result.welcome = *welcome;
  progress.SetStatusText(kServerAnswersText + result.welcome);

  server.GetRegistryData(result.version);
  if (server.LastCallError().kind != TZ20RpcErrorKind::None) {
    // Without the version there is no telling whether the server speaks our protocol.
    result.outcome = ConnectOutcome::LoginFailed;
    result.errorKind = server.LastCallError().kind;
    result.reason = server.LastCallError().text;
    server.Logout();
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  try {
    result.releaseYear = ReleaseYear(result.version.packageString);
  } catch (const EConvertError&) {
    server.Logout();
    throw;
  }
  if (result.releaseYear < kFirstCompatibleYear) {
    server.Logout();
    result.outcome = ConnectOutcome::Incompatible;
    progress.ShowMessage(kIncompatibleText);
    progress.SetStatusText(kConnectFailedText);
    return result;
  }
  result.outcome = ConnectOutcome::Connected;
  return result;
}

bool DisconnectFromServer(ZelmoServer& server, ConnectProgress& progress) {
  const bool loggedOut = server.Logout();
  progress.SetStatusText(loggedOut ? kLoggedOutText : kLogoutFailedText);
  return loggedOut;
}

}  // namespace ravlen
