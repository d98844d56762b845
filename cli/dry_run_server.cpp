/*
 * Stands in for the server client in a dry run: each upload or record save is written to the given
 * stream as one line of method name, TAB and text, and answered as if it succeeded. Login, logout,
 * registry and container calls fail with a Refused error instead. Event saves answer with the
 * series uid placeholder and uploads with the picture placeholder id and time, so later records
 * that refer to them print with those placeholders.
 */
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

Failure NotHere(const char* method) {
  // The message is "ERROR: " followed by the method's name.
  return Fail(ErrorKind::Refused, std::string("ERROR: ") + method + " is not made in a dry run");
}

}  // namespace

DryRunServer::DryRunServer(std::ostream& out, std::string accountId, std::string contactId)
    : out_(out), accountId_(std::move(accountId)), contactId_(std::move(contactId)) {}

std::string DryRunServer::Print(const char* method, const std::string& text) {
  out_ << method << '\t' << text << '\n';
  // SaveContact and SaveTask hand this empty JSON object back as their answer; the other callers
  // discard it.
  return "{}";
}

Result<std::string> DryRunServer::Login(const std::string&, const std::string&) {
  return NotHere(zelmo_method::kLogin);
}

Status DryRunServer::Logout() {
  return NotHere(zelmo_method::kLogout);
}

Result<TZ20RpcVersion> DryRunServer::GetRegistryData() {
  return NotHere(zelmo_method::kGetRegistryData);
}

Result<std::string> DryRunServer::GetContainer(const std::string&, const std::string&,
                                               const std::string&) {
  return NotHere(zelmo_method::kGetContainer);
}

Result<std::string> DryRunServer::AddContainer(const std::string&, const std::string&,
                                               const std::string&) {
  return NotHere(zelmo_method::kAddContainer);
}

Result<TZ20RpcUpload> DryRunServer::UploadTempFile(const std::string& fileName) {
  Print(zelmo_method::kUploadTempFile, fileName);
  // The placeholder id and time take the uploaded file's place in the records that name the
  // picture.
  return TZ20RpcUpload{std::string(kPicturePlaceholderId), std::string(kPicturePlaceholderTime)};
}

Result<std::string> DryRunServer::SaveContact(const std::string& recordData, bool) {
  return Print(zelmo_method::kSaveContact, recordData);
}

Result<std::string> DryRunServer::SaveEvent(const std::string& recordData, bool) {
  Print(zelmo_method::kSaveEvent, recordData);
  return UidAnswer();
}

Result<std::string> DryRunServer::CreateRecurException(const std::string& recordData, bool, bool,
                                                       bool) {
  Print(zelmo_method::kCreateRecurException, recordData);
  return UidAnswer();
}

Result<std::string> DryRunServer::SaveTask(const std::string& recordData) {
  return Print(zelmo_method::kSaveTask, recordData);
}

}  // namespace ravlen::cli
