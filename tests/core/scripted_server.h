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
  // A result text, or a failure.
  struct Reply {
    std::string result;
    std::optional<ravlen::Failure> failure;
  };
  static Reply Result(std::string result) { return {std::move(result), std::nullopt}; }
  static Reply Failure(ErrorKind kind, std::string text, long code = 0) {
    return {{}, Fail(kind, std::move(text), code)};
  }

  // Replies for the method (a zelmo_method name), taken in order.
  void Script(const std::string& method, std::vector<Reply> replies);

  ravlen::Result<std::string> Login(const std::string& username,
                                    const std::string& password) override;
  Status Logout() override;
  ravlen::Result<TZ20RpcVersion> GetRegistryData() override;
  ravlen::Result<std::string> GetContainer(const std::string& application,
                                           const std::string& containerType,
                                           const std::string& owner) override;
  ravlen::Result<std::string> AddContainer(const std::string& application, const std::string& name,
                                           const std::string& containerType) override;
  ravlen::Result<TZ20RpcUpload> UploadTempFile(const std::string& fileName) override;
  ravlen::Result<std::string> SaveContact(const std::string& recordData,
                                          bool duplicateCheck) override;
  ravlen::Result<std::string> SaveEvent(const std::string& recordData,
                                        bool checkBusyConflicts) override;
  ravlen::Result<std::string> CreateRecurException(const std::string& recordData,
                                                   bool deleteInstance, bool deleteAllFollowing,
                                                   bool checkBusyConflicts) override;
  ravlen::Result<std::string> SaveTask(const std::string& recordData) override;
  const std::string& accountId() const override { return account; }
  const std::string& contactId() const override { return contact; }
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
  ravlen::Result<std::string> Answer(const std::string& method, const std::string& arguments,
                                     const std::string& fallback);

  std::map<std::string, std::deque<Reply>> script_;
  int saved_ = 0;
};

}  // namespace ravlen::test
