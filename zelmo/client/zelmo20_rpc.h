#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelmo/zelmo_server.h"

namespace ravlen {

struct TZ20RpcOptions {
  // Applies to connecting and to every wait for data; a transfer that keeps moving is never cut.
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
  // A larger answer is not read: far beyond any real one (a container list, a saved record), it
  // could only make the program hold all of it in memory. The call fails with kind NoAnswer.
  std::size_t maxAnswerBytes = std::size_t{64} << 20;
  // A PEM file of further certificate authorities to trust for https (a company CA), besides the
  // system's; empty for none. The front ends take it from RAVLEN_CA_FILE.
  std::string caFile{};
};

class THttpClient;

// The client of one Zelmo 2.0 server: holds the session (cookies and key) and offers one
// operation per server method. Nothing here throws for what the server or the network does;
// each call returns its value or its Failure (see ZelmoServer).
class TZ20Rpc : public ZelmoServer {
 public:
  explicit TZ20Rpc(std::string url, TZ20RpcOptions options = {});
  ~TZ20Rpc() override;
  TZ20Rpc(const TZ20Rpc&) = delete;
  TZ20Rpc& operator=(const TZ20Rpc&) = delete;

  // One JSON-RPC request; the raw text of "result".
  Result<std::string> Call(const std::string& method, const std::string& params);

  // The raw text of a member of the outermost object of `json` (a string without its quotes,
  // escapes kept), or `key` itself when there is no such member or the text is malformed.
  static std::string GetJsonValue(std::string_view json, std::string_view key);

  Result<std::string> Login(const std::string& username, const std::string& password) override;
  Status Logout() override;
  Result<TZ20RpcVersion> GetRegistryData() override;

  Result<std::string> GetContainer(const std::string& application, const std::string& containerType,
                                   const std::string& owner) override;
  Result<std::string> AddContainer(const std::string& application, const std::string& name,
                                   const std::string& containerType) override;

  Result<std::string> SaveContact(const std::string& recordData, bool duplicateCheck) override;
  Result<std::string> SaveEvent(const std::string& recordData, bool checkBusyConflicts) override;
  Result<std::string> CreateRecurException(const std::string& recordData, bool deleteInstance,
                                           bool deleteAllFollowing,
                                           bool checkBusyConflicts) override;
  Result<std::string> SaveTask(const std::string& recordData) override;

  Result<TZ20RpcUpload> UploadTempFile(const std::string& fileName) override;

  const std::string& JsonKey() const { return JsonKey_; }
  const std::string& accountId() const override { return accountId_; }
  const std::string& accountDisplayName() const { return accountDisplayName_; }
  const std::string& contactId() const override { return contactId_; }

  // Safe from any thread, though not from a signal handler: cuts the call under way at once and
  // makes every later call fail at once, with kind Cancelled, until Rearm().
  void Cancel() override;
  void Rearm() override;
  bool Cancelled() const;

  // The time-out for the calls from now on (see TZ20RpcOptions).
  void SetTimeout(std::chrono::milliseconds timeout);

 private:
  // Call, with these texts (besides the session's own) kept out of the failure's text.
  Result<std::string> CallHiding(const std::string& method, const std::string& params,
                                 const std::vector<std::string>& secrets);
  // A save: its result must be the stored record, with its id (and its uid, for events).
  Result<std::string> SaveRecord(const std::string& method, const std::string& params,
                                 bool needsUid);
  // The upload's request body: the whole file.
  Result<std::string> ReadUpload(const std::string& fileName) const;
  // An answer that the call could not use, for a failure's text: a long one cut; one that
  // repeats the password (one of `secrets`) or the session's key or cookies is not shown at all.
  std::string AnswerText(std::string_view body, const std::vector<std::string>& secrets) const;
  // The same as the whole error text.
  std::string AnswerError(std::string_view body, const std::vector<std::string>& secrets) const;

  std::string JsonKey_;
  std::unique_ptr<THttpClient> HTTP;
  std::string URL;
  std::string accountId_;
  std::string accountDisplayName_;
  std::string contactId_;
};

// Makes a TZ20Rpc with these options for each address: the server client a front end hands to
// the window's logic.
std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> TZ20RpcMaker(
    TZ20RpcOptions options = {});

}  // namespace ravlen
