#pragma once

#include <ostream>
#include <string>

#include "zelmo/zelmo_server.h"

namespace ravlen::cli {

// The server of import --dry-run: every call that would store something becomes a line on
// `out`, the method, TAB, the record (or the picture's path), and succeeds. Uploads and saved
// events answer with the placeholders, so the records print with them in place. Session calls
// (log in, version, folders) are not the dry run's: they fail as refused.
class DryRunServer : public ZelmoServer {
 public:
  // accountId and contactId: those of the logged-in session whose import is shown.
  DryRunServer(std::ostream& out, std::string accountId, std::string contactId);

  Result<std::string> Login(const std::string& username, const std::string& password) override;
  Status Logout() override;
  Result<TZ20RpcVersion> GetRegistryData() override;
  Result<std::string> GetContainer(const std::string& application, const std::string& containerType,
                                   const std::string& owner) override;
  Result<std::string> AddContainer(const std::string& application, const std::string& name,
                                   const std::string& containerType) override;
  Result<TZ20RpcUpload> UploadTempFile(const std::string& fileName) override;
  Result<std::string> SaveContact(const std::string& recordData, bool duplicateCheck) override;
  Result<std::string> SaveEvent(const std::string& recordData, bool checkBusyConflicts) override;
  Result<std::string> CreateRecurException(const std::string& recordData, bool deleteInstance,
                                           bool deleteAllFollowing,
                                           bool checkBusyConflicts) override;
  Result<std::string> SaveTask(const std::string& recordData) override;
  const std::string& accountId() const override { return accountId_; }
  const std::string& contactId() const override { return contactId_; }
  void Cancel() override {}
  void Rearm() override {}

 private:
  std::string Print(const char* method, const std::string& text);

  std::ostream& out_;
  std::string accountId_;
  std::string contactId_;
};

}  // namespace ravlen::cli
