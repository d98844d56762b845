#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "json.h"
#include "sessions.h"
#include "storage.h"

namespace zelmo_standin {

inline constexpr const char* kSessionCookie = "Zelmo20Session";
inline constexpr const char* kUploadMethod = "Zelmobase.uploadTempFile";
// The counter of the connections accepted in the current run.
inline constexpr const char* kConnectionsCounter = "connections";

struct ServiceConfig {
  std::string release = "2013.03.1";
  std::vector<FaultRule> faults;
  std::chrono::seconds sessionIdleLimit{30 * 60};
  std::chrono::seconds uploadLifetime{60 * 60};  // an upload no contact used by then is dropped
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
};

// One request as the HTTP layer hands it over.
struct Call {
  std::string body;
  std::string sessionCookie;           // our cookie's value; empty when it was not sent
  std::optional<std::string> jsonKey;  // the session key header, when sent
  std::string fileName, fileType;      // uploads only
};

// What to send back, and what the request log says about it.
struct Reply {
  enum class Kind { kJson, kHtmlError, kEmpty, kDrop };
  Kind kind = Kind::kJson;
  std::string body;
  std::string setCookie;  // a complete Set-Cookie value, or empty
  std::string method = "-", account = "-", outcome = "ok";
};

// A refusal that becomes a JSON-RPC error answer.
struct RpcError {
  int code;
  std::string message;
};

// The server's protocol: JSON-RPC dispatch, sessions, the methods and the upload.
// Thread-safe: requests may arrive on several threads at once.
class StandinService {
 public:
  StandinService(Storage& storage, ServiceConfig config);

  Reply HandleRpc(const Call& call);
  Reply HandleUpload(const Call& call);
  // Counts a connection the HTTP side accepted, in the data file too; returns the count so far.
  std::size_t ConnectionAccepted();

 private:
  struct Context {
    const Session* session = nullptr;
    Reply* reply = nullptr;
    std::string cookie;
  };
  using Method = Json (StandinService::*)(const Json& params, Context& context);
  static Method FindMethod(const std::string& name);

  // The open session the call's cookie names, counted as used; null when there is none.
  // The caller holds mutex_.
  const Session* SessionOf(const Call& call);
  // Whether the call carries the cookie and the key of one open session.
  bool Authorised(const Session* session, const Call& call) const;
  bool HasSession(const Call& call);
  // Drops the uploads that have outlived their use. The caller holds mutex_.
  void DropOldUploads();

  // Applies a fault picked for this call; true when the reply is the fault.
  bool ApplyFault(const std::string& method, const Json& id, Reply& reply);

  Json Login(const Json& params, Context& context);
  Json Logout(const Json& params, Context& context);
  Json GetRegistryData(const Json& params, Context& context);
  Json GetContainer(const Json& params, Context& context);
  Json AddContainer(const Json& params, Context& context);
  Json SaveContact(const Json& params, Context& context);
  Json SaveEvent(const Json& params, Context& context);
  Json CreateRecurException(const Json& params, Context& context);
  Json SaveTask(const Json& params, Context& context);

  // The container a record names, refused unless the account may add to it.
  Container WritableContainer(const Json& record, std::string_view application,
                              const Session& session);

  Storage& storage_;
  ServiceConfig config_;
  FaultPlan faults_;
  PasswordHash dummyPassword_;  // keeps a login for an unknown name as slow as a wrong password
  std::mutex mutex_;            // guards storage_ and sessions_
  SessionStore sessions_;
  std::size_t connections_ = 0;
};

std::string ErrorAnswer(int code, const std::string& message, const Json& id);

}  // namespace zelmo_standin
