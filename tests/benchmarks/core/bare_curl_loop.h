#pragma once

#include <memory>
#include <string>

#include "core/import_run.h"

namespace ravlen_bench {

// The floor the import run is measured against: libcurl alone sending the same requests on one
// kept HTTP/1.1 connection, as the client does, with nothing else around them: no trust store of
// the system's, no cookie store of ours, no error handling beyond what keeps the requests right
// (the picture id and time for the contact after it, the series uid for its changed
// occurrences).
class BareCurlLoop {
 public:
  // caFile: the only CA trusted for https, or empty.
  BareCurlLoop(std::string url, std::string caFile);
  ~BareCurlLoop();
  BareCurlLoop(const BareCurlLoop&) = delete;
  BareCurlLoop& operator=(const BareCurlLoop&) = delete;

  bool Login(const std::string& user, const std::string& password);
  // The id of the first personal container of the tab's application that takes records.
  std::string PersonalTarget(ravlen::DataKind tab);
  // Sends every entry as the run would; returns how many requests failed.
  std::size_t Send(const ravlen::TItemList& items, ravlen::DataKind tab, const std::string& target);

  const std::string& accountId() const { return accountId_; }

 private:
  // One request; returns the answer's body, or nullopt when it failed at the transport.
  std::optional<std::string> Post(const std::string& url, const std::string& body, bool upload,
                                  const std::string& fileName);
  std::optional<std::string> Rpc(const std::string& method, const std::string& params);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string url_;
  std::string caFile_;
  std::string jsonKey_;
  std::string accountId_;
  std::string contactId_;
};

}  // namespace ravlen_bench
