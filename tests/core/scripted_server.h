#pragma once

// A Zelmo 2.0 server in memory for the core's logic: every call is recorded, and each method
// answers from its own queue of scripted replies, or with a plausible success once that is
// empty.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zelmo/zelmo_server.h"

namespace ravlen::test {

class ScriptedServer : public ZelmoServer {
 public:
  // A result text, or a failure when error.kind is not None.
  struct Reply {
    std::string result;
    ZelmoError error;
  };
  static Reply Result(std::string result) { return {std::move(result), {}}; }
  static Reply Failure(TZ20RpcErrorKind kind, std::string text, long transportCode = 0) {
    return {{}, {kind, transportCode, std::move(text)}};
  }

  // Replies for the method (a zelmo_method name), taken in order.
  void Script(const std::string& method, std::vector<Reply> replies);

  std::optional<std::string> Login(const std::string& username,
                                   const std::string& password) override;
  bool Logout() override;
  void GetRegistryData(TZ20RpcVersion& version) override;
  std::string GetContainer(const std::string& application, const std::string& containerType,
                           const std::string& owner) override;
  std::string AddContainer(const std::string& application, const std::string& name,
                           const std::string& containerType) override;
  void UploadTempFile(const std::string& fileName, TZ20RpcUpload& upload) override;
  std::string SaveContact(const std::string& recordData, bool duplicateCheck) override;
  std::string SaveEvent(const std::string& recordData, bool checkBusyConflicts) override;
  std::string CreateRecurException(const std::string& recordData, bool deleteInstance,
                                   bool deleteAllFollowing, bool checkBusyConflicts) override;
  std::string SaveTask(const std::string& recordData) override;
  const std::string& accountId() const override { return account; }
  const std::string& contactId() const override { return contact; }
  const ZelmoError& LastCallError() const override { return error_; }
  void Cancel() override { cancelled = true; }
  void Rearm() override { cancelled = false; }

  // The session once logged in, and what the default answers say.
  std::string account = "7";
  std::string contact = "107";
  std::string release = "2013.03.1";
  // Each call: the method, and its arguments joined by "|".
  std::vector<std::string> calls;
  // While set, every call fails as cut by the stop button.
  bool cancelled = false;
  // Called before every call is answered, with the method's name.
  std::function<void(const std::string& method)> beforeCall;

  // The calls of one method, their arguments only.
  std::vector<std::string> CallsOf(const std::string& method) const;

 private:
  // The next reply for the method (recording the call), or `fallback` when none is scripted.
  std::string Answer(const std::string& method, const std::string& arguments,
                     const std::string& fallback);

  std::map<std::string, std::deque<Reply>> script_;
  ZelmoError error_;
  int saved_ = 0;
};

}  // namespace ravlen::test
