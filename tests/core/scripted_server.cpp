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

ravlen::Result<std::string> ScriptedServer::Answer(const std::string& method,
                                                   const std::string& arguments,
                                                   const std::string& fallback) {
  calls.push_back(method + "|" + arguments);
  if (beforeCall)
    beforeCall(method);
  if (cancelled)
    return Fail(ErrorKind::Cancelled, "ERROR: The transfer was cancelled");
  auto& queue = script_[method];
  if (queue.empty())
    return fallback;
  Reply reply = std::move(queue.front());
  queue.pop_front();
  if (reply.failure)
    return *reply.failure;
  return reply.result;
}

ravlen::Result<std::string> ScriptedServer::Login(const std::string& username,
                                                  const std::string& password) {
  ravlen::Result<std::string> answer =
      Answer(zelmo_method::kLogin, username + "|" + password, "Willkommen");
  // As the network client: an answer that says no is refused.
  if (answer && *answer == "false")
    return Fail(ErrorKind::Refused, kLoginNotAcceptedText, 200);
  return answer;
}

Status ScriptedServer::Logout() {
  const ravlen::Result<std::string> answer = Answer(zelmo_method::kLogout, "", "true");
  if (!answer)
    return answer.failure();
  if (*answer != "true")
    return Fail(ErrorKind::Refused, "ERROR: The server did not confirm the logout: " + *answer);
  return Ok();
}

ravlen::Result<TZ20RpcVersion> ScriptedServer::GetRegistryData() {
  const ravlen::Result<std::string> answer = Answer(zelmo_method::kGetRegistryData, "", release);
  if (!answer)
    return answer.failure();
  TZ20RpcVersion version;
  version.packageString = *answer;
  return version;
}

ravlen::Result<std::string> ScriptedServer::GetContainer(const std::string& application,
                                                         const std::string& containerType,
                                                         const std::string& owner) {
  return Answer(zelmo_method::kGetContainer, application + "|" + containerType + "|" + owner, "[]");
}

ravlen::Result<std::string> ScriptedServer::AddContainer(const std::string& application,
                                                         const std::string& name,
                                                         const std::string& containerType) {
  return Answer(zelmo_method::kAddContainer, application + "|" + name + "|" + containerType,
                "{\"id\":\"new\"}");
}

ravlen::Result<TZ20RpcUpload> ScriptedServer::UploadTempFile(const std::string& fileName) {
  const ravlen::Result<std::string> id =
      Answer(zelmo_method::kUploadTempFile, fileName, "f" + std::to_string(++saved_));
  if (!id)
    return id.failure();
  return TZ20RpcUpload{*id, "1370000000"};
}

ravlen::Result<std::string> ScriptedServer::SaveContact(const std::string& recordData,
                                                        bool duplicateCheck) {
  return Answer(zelmo_method::kSaveContact, recordData + "|" + (duplicateCheck ? "true" : "false"),
                "{\"id\":\"c" + std::to_string(++saved_) + "\"}");
}

ravlen::Result<std::string> ScriptedServer::SaveEvent(const std::string& recordData, bool) {
  return Answer(zelmo_method::kSaveEvent, recordData,
                "{\"uid\":\"u" + std::to_string(++saved_) + "\"}");
}

ravlen::Result<std::string> ScriptedServer::CreateRecurException(const std::string& recordData,
                                                                 bool, bool, bool) {
  return Answer(zelmo_method::kCreateRecurException, recordData,
                "{\"uid\":\"x" + std::to_string(++saved_) + "\"}");
}

ravlen::Result<std::string> ScriptedServer::SaveTask(const std::string& recordData) {
  return Answer(zelmo_method::kSaveTask, recordData,
                "{\"id\":\"t" + std::to_string(++saved_) + "\"}");
}

}  // namespace ravlen::test
