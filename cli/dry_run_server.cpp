#include "cli/dry_run_server.h"

#include <utility>

#include "reader/item_entry.h"

namespace ravlen::cli {
namespace {

// A saved event's answer: its uid stands for the one the server would give, so the changed
// occurrences after it print with their placeholder.
std::string UidAnswer() {
  return "{\"uid\":\"" + std::string(kSeriesUidPlaceholder) + "\"}";
}

}  // namespace

DryRunServer::DryRunServer(std::ostream& out, std::string accountId, std::string contactId)
    : out_(out), accountId_(std::move(accountId)), contactId_(std::move(contactId)) {}

std::string DryRunServer::Print(const char* method, const std::string& text) {
  error_ = {};
  out_ << method << '\t' << text << '\n';
  return "{}";
}

std::string DryRunServer::NotHere(const char* method) {
  error_ = {TZ20RpcErrorKind::Refused, 0,
            std::string("ERROR: ") + method + " is not made in a dry run"};
  return {};
}

std::optional<std::string> DryRunServer::Login(const std::string&, const std::string&) {
  NotHere(zelmo_method::kLogin);
  return std::nullopt;
}

bool DryRunServer::Logout() {
  NotHere(zelmo_method::kLogout);
  return false;
}

void DryRunServer::GetRegistryData(TZ20RpcVersion& version) {
  NotHere(zelmo_method::kGetRegistryData);
  version = {};
}

std::string DryRunServer::GetContainer(const std::string&, const std::string&, const std::string&) {
  return NotHere(zelmo_method::kGetContainer);
}

std::string DryRunServer::AddContainer(const std::string&, const std::string&, const std::string&) {
  return NotHere(zelmo_method::kAddContainer);
}

void DryRunServer::UploadTempFile(const std::string& fileName, TZ20RpcUpload& upload) {
  Print(zelmo_method::kUploadTempFile, fileName);
  upload.id = kPicturePlaceholderId;
  upload.time = kPicturePlaceholderTime;
}

std::string DryRunServer::SaveContact(const std::string& recordData, bool) {
  return Print(zelmo_method::kSaveContact, recordData);
}

std::string DryRunServer::SaveEvent(const std::string& recordData, bool) {
  Print(zelmo_method::kSaveEvent, recordData);
  return UidAnswer();
}

std::string DryRunServer::CreateRecurException(const std::string& recordData, bool, bool, bool) {
  Print(zelmo_method::kCreateRecurException, recordData);
  return UidAnswer();
}

std::string DryRunServer::SaveTask(const std::string& recordData) {
  return Print(zelmo_method::kSaveTask, recordData);
}

}  // namespace ravlen::cli
