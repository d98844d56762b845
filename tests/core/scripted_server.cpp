#include "tests/core/scripted_server.h"

#include <utility>

namespace ravlen::test {

void ScriptedServer::Script(const std::string& method, std::vector<Reply> replies) {
  auto& queue = script_[method];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

std::vector<std::string> ScriptedServer::CallsOf(const std::string& method) const {
  std::vector<std::string> of;
  for (const std::string& call : calls) {
    if (call.rfind(method + "|", 0) == 0)
      of.push_back(call.substr(method.size() + 1));
  }
  return of;
}

std::string ScriptedServer::Answer(const std::string& method, const std::string& arguments,
                                   const std::string& fallback) {
  calls.push_back(method + "|" + arguments);
  if (beforeCall)
    beforeCall(method);
  error_ = {};
  if (cancelled) {
    error_ = {TZ20RpcErrorKind::Cancelled, 0, "ERROR: The transfer was cancelled"};
    return {};
  }
  auto& queue = script_[method];
  if (queue.empty())
    return fallback;
  Reply reply = std::move(queue.front());
  queue.pop_front();
  error_ = std::move(reply.error);
  return error_.kind == TZ20RpcErrorKind::None ? reply.result : std::string();
}

std::optional<std::string> ScriptedServer::Login(const std::string& username,
                                                 const std::string& password) {
  const std::string answer = Answer(zelmo_method::kLogin, username + "|" + password, "Willkommen");
  if (error_.kind != TZ20RpcErrorKind::None || answer == "false")
    return std::nullopt;
  return answer;
}

bool ScriptedServer::Logout() {
  return Answer(zelmo_method::kLogout, "", "true") == "true";
}

void ScriptedServer::GetRegistryData(TZ20RpcVersion& version) {
  version = {};
  version.packageString = Answer(zelmo_method::kGetRegistryData, "", release);
}

std::string ScriptedServer::GetContainer(const std::string& application,
                                         const std::string& containerType,
                                         const std::string& owner) {
  return Answer(zelmo_method::kGetContainer, application + "|" + containerType + "|" + owner, "[]");
}

std::string ScriptedServer::AddContainer(const std::string& application, const std::string& name,
                                         const std::string& containerType) {
  return Answer(zelmo_method::kAddContainer, application + "|" + name + "|" + containerType,
                "{\"id\":\"new\"}");
}

void ScriptedServer::UploadTempFile(const std::string& fileName, TZ20RpcUpload& upload) {
  const std::string id =
      Answer(zelmo_method::kUploadTempFile, fileName, "f" + std::to_string(++saved_));
  upload = {};
  if (error_.kind == TZ20RpcErrorKind::None) {
    upload.id = id;
    upload.time = "1370000000";
  }
}

std::string ScriptedServer::SaveContact(const std::string& recordData, bool duplicateCheck) {
  return Answer(zelmo_method::kSaveContact, recordData + "|" + (duplicateCheck ? "true" : "false"),
                "{\"id\":\"c" + std::to_string(++saved_) + "\"}");
}

std::string ScriptedServer::SaveEvent(const std::string& recordData, bool) {
  return Answer(zelmo_method::kSaveEvent, recordData,
                "{\"uid\":\"u" + std::to_string(++saved_) + "\"}");
}

std::string ScriptedServer::CreateRecurException(const std::string& recordData, bool, bool, bool) {
  return Answer(zelmo_method::kCreateRecurException, recordData,
                "{\"uid\":\"x" + std::to_string(++saved_) + "\"}");
}

std::string ScriptedServer::SaveTask(const std::string& recordData) {
  return Answer(zelmo_method::kSaveTask, recordData,
                "{\"id\":\"t" + std::to_string(++saved_) + "\"}");
}

}  // namespace ravlen::test
