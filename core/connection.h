#pragma once

// Connecting to the server and leaving it: the steps that the connect and disconnect buttons of
// the window and the commands of ravlen-cli take, in the same order and with the same texts.

#include <string>

#include "zelmo/zelmo_server.h"

namespace ravlen {

inline constexpr const char* kConnectFailedText =
    "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!";
inline constexpr const char* kIncompatibleText =
    "Ravlen ist mit dieser Version von Zelmo 2.0 nicht kompatibel!";
inline constexpr const char* kServerAnswersText = "Der Server antwortet: ";
inline constexpr const char* kLoggedOutText = "Zelmo 2.0 abgemeldet...";
inline constexpr const char* kLogoutFailedText = "Abmeldung bei Zelmo 2.0 gescheitert...";
// Servers released before this year speak an older protocol.
inline constexpr int kFirstCompatibleYear = 2012;

// What the connection steps show: the window's status bar and a plain message box.
class ConnectProgress {
 public:
  virtual ~ConnectProgress() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

// The server address from the connection dialog's three fields, joined as they are: scheme
// ("http://" or "https://"), domain, "/", uri. Nothing is trimmed or checked.
std::string ComposeServerAddress(const std::string& scheme, const std::string& domain,
                                 const std::string& uri);

// The release year in a package string: its first four characters (fewer when it is shorter)
// read as a decimal integer. Throws EConvertError when they are not one.
int ReleaseYear(const std::string& packageString);

enum class ConnectOutcome {
  Connected,     // logged in, the server is recent enough
  LoginFailed,   // status kConnectFailedText; `failure` says why (also a server whose version
                 // could not be asked, logged out again)
  Incompatible,  // logged out again; message kIncompatibleText, then status kConnectFailedText
};

struct ConnectResult {
  ConnectOutcome outcome = ConnectOutcome::LoginFailed;
  std::string welcome;     // the welcome message, once the login was accepted
  TZ20RpcVersion version;  // filled once the login was accepted
  int releaseYear = 0;     // once the version was read
  // For LoginFailed: the failure of the login or of the version query (kLoginNotAcceptedText
  // when the server answered but did not accept the login). Never holds the password.
  Failure failure;
};

// Logs in with a fresh client (make a new TZ20Rpc for every attempt, for the composed address)
// and checks the server's release year, showing the status texts and the message box through
// `progress` in the window's order: on success "Der Server antwortet: " + welcome. A package
// string whose first four characters are no number raises EConvertError after that status
// text, as the window's general failure path expects. A login that went through is undone
// (without a status text) when the server is too old or its release cannot be read, so no
// front end leaves a session behind that it will not use.
ConnectResult ConnectToServer(ZelmoServer& server, const std::string& user,
                              const std::string& password, ConnectProgress& progress);

// Logs out; status kLoggedOutText or kLogoutFailedText. Returns whether the server confirmed.
bool DisconnectFromServer(ZelmoServer& server, ConnectProgress& progress);

}  // namespace ravlen
