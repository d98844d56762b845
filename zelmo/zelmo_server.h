#pragma once

// What the import core asks of a Zelmo 2.0 server, one method per call it makes. TZ20Rpc serves
// it over the network; the dry run of ravlen-cli prints the calls instead, and the core's tests
// answer from a script.

#include <optional>
#include <string>

#include "base/errors.h"

namespace ravlen {

// The server's methods, as the requests name them.
namespace zelmo_method {
inline constexpr const char* kLogin = "Zelmobase.login";
inline constexpr const char* kLogout = "Zelmobase.logout";
inline constexpr const char* kGetRegistryData = "Zelmobase.getRegistryData";
inline constexpr const char* kGetContainer = "Zelmobase_Container.getContainer";
inline constexpr const char* kAddContainer = "Zelmobase_Container.addContainer";
inline constexpr const char* kUploadTempFile = "Zelmobase.uploadTempFile";
inline constexpr const char* kSaveContact = "Addressbook.saveContact";
inline constexpr const char* kSaveEvent = "Calendar.saveEvent";
inline constexpr const char* kCreateRecurException = "Calendar.createRecurException";
inline constexpr const char* kSaveTask = "Tasks.saveTask";
}  // namespace zelmo_method

// The server's version data as the registry call reports it; raw texts, escapes kept.
struct TZ20RpcVersion {
  std::string buildType, codeName, packageString, releaseTime, filesHash;
};

// A temporary file on the server, referred to by a contact record's picture.
struct TZ20RpcUpload {
  std::string id, time;
};

// What kind of failure the last call met.
enum class TZ20RpcErrorKind {
  None,       // the call succeeded
  Refused,    // the server answered, but not with a result (an error answer, a page that is no
              // answer of the server's, an upload status other than success or without a file
              // id and time)
  NoAnswer,   // no usable answer: no connection, a time-out, a broken transfer, an empty body,
              // an HTTP status other than 200 without a JSON-RPC answer, an answer too large
  Cancelled,  // Cancel() cut the call, or it was made while cancelled
  FileError,  // the file to upload could not be read
};

// How the last call failed. transportCode is the HTTP status of the answer that was refused
// (0 where no answer came, or no HTTP was involved); text is what the user is shown, the
// server's whole answer or what the transfer met, with the password and session keys hidden.
struct ZelmoError {
  TZ20RpcErrorKind kind = TZ20RpcErrorKind::None;
  long transportCode = 0;
  std::string text;
};

// The kind of the program's error for a failed call (None: Refused, a result that said no).
ErrorKind ErrorKindOf(TZ20RpcErrorKind kind);

// One session with one server. No method throws for what the server or the network does: a
// failed call gives an empty result and leaves LastCallError() saying why; a call that succeeds
// resets it to kind None.
class ZelmoServer {
 public:
  virtual ~ZelmoServer() = default;

  // nullopt: the login failed; a value (possibly empty): accepted, with the welcome message.
  virtual std::optional<std::string> Login(const std::string& username,
                                           const std::string& password) = 0;
  virtual bool Logout() = 0;
  virtual void GetRegistryData(TZ20RpcVersion& version) = 0;

  virtual std::string GetContainer(const std::string& application, const std::string& containerType,
                                   const std::string& owner) = 0;
  virtual std::string AddContainer(const std::string& application, const std::string& name,
                                   const std::string& containerType) = 0;

  // Uploads a picture file; on any failure both fields are emptied.
  virtual void UploadTempFile(const std::string& fileName, TZ20RpcUpload& upload) = 0;
  virtual std::string SaveContact(const std::string& recordData, bool duplicateCheck) = 0;
  virtual std::string SaveEvent(const std::string& recordData, bool checkBusyConflicts) = 0;
  virtual std::string CreateRecurException(const std::string& recordData, bool deleteInstance,
                                           bool deleteAllFollowing, bool checkBusyConflicts) = 0;
  virtual std::string SaveTask(const std::string& recordData) = 0;

  // The account the session belongs to, once logged in; records carry them.
  virtual const std::string& accountId() const = 0;
  virtual const std::string& contactId() const = 0;

  virtual const ZelmoError& LastCallError() const = 0;

  // The stop button, safe from any thread: cuts the call under way and makes every later call
  // fail with kind Cancelled, until Rearm().
  virtual void Cancel() = 0;
  virtual void Rearm() = 0;
};

}  // namespace ravlen
