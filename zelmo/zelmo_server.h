#pragma once

// What the import core asks of a Zelmo 2.0 server, one method per call it makes. TZ20Rpc serves
// it over the network; the dry run of ravlen-cli prints the calls instead, and the core's tests
// answer from a script.

#include <string>

#include "base/result.h"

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

// The reason of a login that the server answered without accepting it.
inline constexpr const char* kLoginNotAcceptedText =
    "The server did not accept the user name and password";

// The server's version data as the registry call reports it; raw texts, escapes kept.
struct TZ20RpcVersion {
  std::string buildType, codeName, packageString, releaseTime, filesHash;
};

// A temporary file on the server, referred to by a contact record's picture.
struct TZ20RpcUpload {
  std::string id, time;
};

// One session with one server. No method throws for what the server or the network does: each
// returns its value or the Failure that stopped it, whose kind is
//   Refused    the server answered, but not with a result (an error answer, a page that is no
//              answer of the server's, a login or save it did not accept, an upload status other
//              than success or without a file id and time);
//   NoAnswer   no usable answer: no connection, a time-out, a broken transfer, an empty body, an
//              HTTP status other than 200 without a JSON-RPC answer, an answer too large;
//   Cancelled  Cancel() cut the call, or it was made while cancelled;
//   File       the file to upload could not be read.
// The failure's code is the HTTP status of the answer that was refused (0 where no answer came
// or no HTTP was involved); its text is what the user is shown, the server's whole answer or
// what the transfer met, with the password and session keys hidden.
class ZelmoServer {
 public:
  virtual ~ZelmoServer() = default;

  // The welcome message (possibly empty) of an accepted login.
  virtual Result<std::string> Login(const std::string& username, const std::string& password) = 0;
  // Fails also when the server answers without confirming.
  virtual Status Logout() = 0;
  virtual Result<TZ20RpcVersion> GetRegistryData() = 0;

  // The raw text of the answer's "result".
  virtual Result<std::string> GetContainer(const std::string& application,
                                           const std::string& containerType,
                                           const std::string& owner) = 0;
  virtual Result<std::string> AddContainer(const std::string& application, const std::string& name,
                                           const std::string& containerType) = 0;

  // Uploads a picture file.
  virtual Result<TZ20RpcUpload> UploadTempFile(const std::string& fileName) = 0;
  // The stored record as the server gives it back.
  virtual Result<std::string> SaveContact(const std::string& recordData, bool duplicateCheck) = 0;
  virtual Result<std::string> SaveEvent(const std::string& recordData, bool checkBusyConflicts) = 0;
  virtual Result<std::string> CreateRecurException(const std::string& recordData,
                                                   bool deleteInstance, bool deleteAllFollowing,
                                                   bool checkBusyConflicts) = 0;
  virtual Result<std::string> SaveTask(const std::string& recordData) = 0;

  // The account the session belongs to, once logged in; records carry them.
  virtual const std::string& accountId() const = 0;
  virtual const std::string& contactId() const = 0;

  // The stop button, safe from any thread: cuts the call under way and makes every later call
  // fail with kind Cancelled, until Rearm().
  virtual void Cancel() = 0;
  virtual void Rearm() = 0;
};

}  // namespace ravlen
