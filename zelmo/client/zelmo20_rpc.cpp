#include "zelmo/client/zelmo20_rpc.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "base/environment.h"
#include "zelmo/client/http_client.h"
#include "zelmo/date_text.h"
#include "zelmo/error_text.h"
#include "zelmo/json_text.h"
#include "zelmo/secret_spellings.h"

namespace ravlen {
namespace {

constexpr const char* kNoAnswer = "ERROR: The server responded nothing!";

// Session keys and cookie values shorter than this are no credentials worth hiding, and taking
// them out would mangle ordinary words of a message.
constexpr size_t kShortestSessionSecret = 4;

std::string Truth(bool value) {
  return value ? "true" : "false";
}

// The file name without its directories, whichever separator the path uses.
std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A member of a JSON object as plain text: a string's value, a number as written; nullopt for a
// missing member or any other kind of value.
std::optional<std::string> TextMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object())
    return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end())
    return std::nullopt;
  if (member->is_string())
    return member->get<std::string>();
  if (member->is_number_integer())
    return member->dump();
  return std::nullopt;
}

}  // namespace

TZ20Rpc::TZ20Rpc(std::string url, TZ20RpcOptions options)
    : HTTP(std::make_unique<THttpClient>(
          THttpClientOptions{options.timeout, options.maxAnswerBytes, std::move(options.caFile)})),
      URL(std::move(url)) {}

TZ20Rpc::~TZ20Rpc() = default;

std::string TZ20Rpc::GetJsonValue(std::string_view json, std::string_view key) {
  return JsonMemberText(json, key);
}

namespace {

// The password as the caller gave it, and the session's key and cookie values: what an answer
// must not be shown with.
std::vector<TSecret> SecretsOf(const std::vector<std::string>& passwords,
                               const std::string& jsonKey, const TCookieStore& cookies) {
  std::vector<TSecret> all;
  for (const std::string& password : passwords)
    all.push_back({password, TSecretKind::Password});
  if (jsonKey.size() >= kShortestSessionSecret)
    all.push_back({jsonKey, TSecretKind::SessionKey});
  for (const auto& cookie : cookies.Cookies()) {
    if (cookie.second.size() >= kShortestSessionSecret)
      all.push_back({cookie.second, TSecretKind::SessionKey});
  }
  return all;
}

// Whether the part of the answer that an error text may show repeats a secret: the excerpt, and
// beyond it as far as a secret that begins inside it can reach in its longest spelling (12 bytes
// a byte), so that one cut in half counts too.
std::optional<TSecretKind> ShownPartRepeats(std::string_view body,
                                            const std::vector<TSecret>& secrets) {
  size_t longest = 0;
  for (const TSecret& secret : secrets)
    longest = std::max(longest, secret.text.size());
  bool cut = false;
  return RepeatedSecret(StartOf(body, kLongestAnswerText + 12 * longest, cut), secrets);
}

// The request id: fixed, as every server of this kind has been sent it; an answer carrying
// another is not the answer to our request.
constexpr std::string_view kRequestId = "999";

bool IsRepeatable(const std::string& method) {
  return method == zelmo_method::kLogin || method == zelmo_method::kLogout ||
         method == zelmo_method::kGetRegistryData || method == zelmo_method::kGetContainer;
}

}  // namespace

std::string TZ20Rpc::AnswerText(std::string_view body,
                                const std::vector<std::string>& secrets) const {
  if (const auto kind = ShownPartRepeats(body, SecretsOf(secrets, JsonKey_, HTTP->Cookies())))
    return "(" + RepeatedSecretNote(*kind) + ")";
  return AnswerExcerpt(body, body.size());
}

std::string TZ20Rpc::AnswerError(std::string_view body,
                                 const std::vector<std::string>& secrets) const {
  if (const auto kind = ShownPartRepeats(body, SecretsOf(secrets, JsonKey_, HTTP->Cookies())))
    return RepeatedSecretError(*kind);
  return AnswerExcerpt(body, body.size());
}

void TZ20Rpc::Cancel() {
  HTTP->Cancel();
}

void TZ20Rpc::Rearm() {
  HTTP->Rearm();
}

bool TZ20Rpc::Cancelled() const {
  return HTTP->Cancelled();
}

void TZ20Rpc::SetTimeout(std::chrono::milliseconds timeout) {
  HTTP->SetTimeout(timeout);
}

Result<std::string> TZ20Rpc::Call(const std::string& method, const std::string& params) {
  return CallHiding(method, params, {});
}

Result<std::string> TZ20Rpc::CallHiding(const std::string& method, const std::string& params,
                                        const std::vector<std::string>& secrets) {
  THttpRequest request;
  request.url = URL;
  request.contentType = "application/json; charset=UTF-8";
  if (!JsonKey_.empty())
    request.headerLines.push_back("X-Zelmo20-JsonKey: " + JsonKey_);
  request.headerLines.push_back("X-Zelmo20-Request-Type: JSON");
  request.body = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":" + params +
                 ",\"id\":" + std::string(kRequestId) + "}";
  request.mayRepeat = IsRepeatable(method);

  THttpAnswer answer = HTTP->Post(request);
  if (!answer.ok) {
    // Our own text: the address, the proxy and the transport's reason, never a secret.
    return WithCause(
        Fail(answer.cancelled ? ErrorKind::Cancelled : ErrorKind::NoAnswer, answer.error),
        answer.cause);
  }
  std::string result = GetJsonValue(answer.body, "result");
  if (const std::string id = GetJsonValue(answer.body, "id");
      result != "result" && id != "id" && id != kRequestId) {
    // Not ours: a late answer to some other request. Whatever it says counts for nothing.
    return Fail(ErrorKind::NoAnswer,
                "ERROR: The server's answer carries the id of another request; it is not used");
  }
  if (result != "result" && answer.status == 200)
    return result;
  if (result != "result") {
    // A proxy or a failing server script may still carry a result: nothing it says counts.
    return Fail(ErrorKind::Refused, StatusError(answer.status, AnswerText(answer.body, secrets)),
                answer.status);
  }
  // A JSON-RPC error answer is the error text whatever the status, so that its message can be
  // shown; anything else with another status than 200 is a proxy's or web server's page.
  if (answer.status != 200 && GetJsonValue(answer.body, "error") == "error")
    return Fail(ErrorKind::NoAnswer, StatusError(answer.status, AnswerText(answer.body, secrets)),
                answer.status);
  if (answer.body.empty())
    return Fail(ErrorKind::NoAnswer, kNoAnswer, answer.status);
  return Fail(ErrorKind::Refused, AnswerError(answer.body, secrets), answer.status);
}

Result<std::string> TZ20Rpc::Login(const std::string& username, const std::string& password) {
  const std::string escapedPassword = JsonEscape(password);
  const Result<std::string> called = CallHiding(
      zelmo_method::kLogin,
      "{\"username\":\"" + JsonEscape(username) + "\",\"password\":\"" + escapedPassword + "\"}",
      {password, escapedPassword});
  if (!called)
    return called.failure();
  const std::string& answer = *called;
  if (GetJsonValue(answer, "success") != "true")
    return Fail(ErrorKind::Refused, kLoginNotAcceptedText, 200);
  // Without its key and account the session could only send the members' names in their place.
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  const auto account = parsed.is_object() ? parsed.find("account") : parsed.end();
  std::vector<std::string> missing;
  if (!TextMember(parsed, "jsonKey"))
    missing.push_back("\"jsonKey\"");
  std::optional<std::string> accountId, contactId;
  if (account == parsed.end() || !account->is_object()) {
    missing.push_back("\"account\"");
  } else {
    accountId = TextMember(*account, "accountId");
    contactId = TextMember(*account, "contact_id");
    if (!accountId)
      missing.push_back("\"accountId\"");
    if (!contactId)
      missing.push_back("\"contact_id\"");
  }
  if (!missing.empty()) {
    std::string names;
    for (const std::string& name : missing)
      names += (names.empty() ? "" : ", ") + name;
    return Fail(ErrorKind::Refused, "ERROR: The server's login answer lacks " + names);
  }
  JsonKey_ = GetJsonValue(answer, "jsonKey");
  std::string welcome = GetJsonValue(answer, "welcomeMessage");
  accountId_ = *accountId;
  contactId_ = *contactId;
  accountDisplayName_ = GetJsonValue(GetJsonValue(answer, "account"), "accountDisplayName");
  return welcome;
}

Status TZ20Rpc::Logout() {
  const Result<std::string> result = Call(zelmo_method::kLogout, "{}");
  if (!result)
    return result.failure();
  if (GetJsonValue(*result, "success") != "true") {
    return Fail(ErrorKind::Refused,
                "ERROR: The server did not confirm the logout: " + AnswerText(*result, {}), 200);
  }
  return Ok();
}

Result<TZ20RpcVersion> TZ20Rpc::GetRegistryData() {
  const Result<std::string> result = Call(zelmo_method::kGetRegistryData, "{}");
  if (!result)
    return result.failure();
  const std::string data = GetJsonValue(*result, "version");
  if (data == "version" || data.empty() || data.front() != '{') {
    return Fail(ErrorKind::Refused,
                "ERROR: The server's registry answer holds no version: " + AnswerText(*result, {}));
  }
  // A member the version lacks stays empty rather than taking its own name.
  const auto member = [&data](std::string_view key) {
    std::string text = GetJsonValue(data, key);
    return text == key ? std::string() : text;
  };
  TZ20RpcVersion version;
  version.buildType = member("buildType");
  version.codeName = member("codeName");
  version.packageString = member("packageString");
  version.releaseTime = member("releaseTime");
  version.filesHash = member("filesHash");
  return version;
}

Result<std::string> TZ20Rpc::GetContainer(const std::string& application,
                                          const std::string& containerType,
                                          const std::string& owner) {
  return Call(zelmo_method::kGetContainer, "{\"application\":\"" + application +
                                               "\",\"containerType\":\"" + containerType +
                                               "\",\"owner\":\"" + JsonEscape(owner) + "\"}");
}

Result<std::string> TZ20Rpc::AddContainer(const std::string& application, const std::string& name,
                                          const std::string& containerType) {
  return Call(zelmo_method::kAddContainer, "{\"application\":\"" + application + "\",\"name\":\"" +
                                               JsonEscape(name) + "\",\"containerType\":\"" +
                                               containerType + "\"}");
}

Result<std::string> TZ20Rpc::SaveRecord(const std::string& method, const std::string& params,
                                        bool needsUid) {
  Result<std::string> result = Call(method, params);
  if (!result)
    return result;
  // Only a stored record comes back with its id; false, null or a note of failure do not.
  const nlohmann::json record = nlohmann::json::parse(*result, nullptr, false);
  const std::optional<std::string> id = TextMember(record, "id");
  if (!id || id->empty()) {
    return Fail(ErrorKind::Refused,
                "ERROR: The server did not store the record: " + AnswerText(*result, {}), 200);
  }
  if (needsUid) {
    const auto uid = record.find("uid");
    if (uid == record.end() || !uid->is_string() || uid->get_ref<const std::string&>().empty()) {
      return Fail(ErrorKind::Refused,
                  "ERROR: The server's answer holds no uid: " + AnswerText(*result, {}), 200);
    }
  }
  return result;
}

Result<std::string> TZ20Rpc::SaveContact(const std::string& recordData, bool duplicateCheck) {
  return SaveRecord(
      zelmo_method::kSaveContact,
      "{\"recordData\":" + recordData + ",\"duplicateCheck\":" + Truth(duplicateCheck) + "}",
      false);
}

Result<std::string> TZ20Rpc::SaveEvent(const std::string& recordData, bool checkBusyConflicts) {
  return SaveRecord(zelmo_method::kSaveEvent,
                    "{\"recordData\":" + recordData +
                        ",\"checkBusyConflicts\":" + Truth(checkBusyConflicts) + "}",
                    true);
}

Result<std::string> TZ20Rpc::CreateRecurException(const std::string& recordData,
                                                  bool deleteInstance, bool deleteAllFollowing,
                                                  bool checkBusyConflicts) {
  return SaveRecord(zelmo_method::kCreateRecurException,
                    "{\"recordData\":" + recordData +
                        ",\"deleteInstance\":" + Truth(deleteInstance) +
                        ",\"deleteAllFollowing\":" + Truth(deleteAllFollowing) +
                        ",\"checkBusyConflicts\":" + Truth(checkBusyConflicts) + "}",
                    true);
}

Result<std::string> TZ20Rpc::SaveTask(const std::string& recordData) {
  return SaveRecord(zelmo_method::kSaveTask, "{\"recordData\":" + recordData + "}", false);
}

Result<std::string> TZ20Rpc::ReadUpload(const std::string& fileName) const {
  errno = 0;
  std::ifstream file(PathFromUtf8(fileName), std::ios::binary);
  if (!file) {
    const int reason = errno ? errno : ENOENT;
    return Fail(ErrorKind::File, "ERROR: Cannot open the file " + fileName + ": " +
                                     std::generic_category().message(reason));
  }
  // read() turns a failing read (a folder, a broken disk) into badbit rather than throwing.
  std::string bytes;
  char buffer[64 * 1024];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(file.gcount()));
  }
  if (file.bad()) {
    const int reason = errno ? errno : EIO;
    return Fail(ErrorKind::File, "ERROR: Cannot read the file " + fileName + ": " +
                                     std::generic_category().message(reason));
  }
  return bytes;
}

Result<TZ20RpcUpload> TZ20Rpc::UploadTempFile(const std::string& fileName) {
  Result<std::string> bytes = ReadUpload(fileName);
  if (!bytes)
    return bytes.failure();
  THttpRequest request;
  request.body = std::move(bytes).value();
  request.url = URL + "?method=" + zelmo_method::kUploadTempFile;
  request.contentType = "application/x-www-form-urlencoded";
  request.headerLines = {"X-File-Name: " + BaseName(fileName), "X-File-Type: image/jpeg",
                         "X-Requested-With: XMLHttpRequest", "X-Zelmo20-Request-Type: HTTP"};

  THttpAnswer answer = HTTP->Post(request);
  if (!answer.ok) {
    return WithCause(
        Fail(answer.cancelled ? ErrorKind::Cancelled : ErrorKind::NoAnswer, answer.error),
        answer.cause);
  }
  const long status = answer.status;
  const std::string& text = answer.body;
  const std::string uploadStatus = GetJsonValue(text, "status");
  if (answer.status != 200 && uploadStatus == "status")
    return Fail(ErrorKind::NoAnswer, StatusError(answer.status, AnswerText(text, {})), status);
  if (answer.status != 200)
    return Fail(ErrorKind::Refused, StatusError(answer.status, AnswerText(text, {})), status);
  if (text.empty())
    return Fail(ErrorKind::NoAnswer, kNoAnswer, status);
  if (uploadStatus != "success")
    return Fail(ErrorKind::Refused, AnswerError(text, {}), status);
  const std::string tempFile = GetJsonValue(text, "tempFile");
  const std::string id = GetJsonValue(tempFile, "id");
  const auto seconds = SecondsSince1970(GetJsonValue(tempFile, "time"));
  // The id goes into a JSON text of the contact record: a string's escapes stay as they are, while
  // an object or a list has no place there.
  const nlohmann::json parsedFile = nlohmann::json::parse(tempFile, nullptr, false);
  if (tempFile != "tempFile" && id != "id" && !TextMember(parsedFile, "id")) {
    return Fail(ErrorKind::Refused,
                "ERROR: The server's answer to the upload of " + BaseName(fileName) +
                    " has a file id that is neither a text nor a number: " + AnswerText(text, {}),
                status);
  }
  if (tempFile == "tempFile" || id == "id" || !seconds) {
    return Fail(ErrorKind::Refused,
                "ERROR: The server's answer to the upload of " + BaseName(fileName) +
                    " lacks a file id or a readable time: " + AnswerText(text, {}),
                status);
  }
  return TZ20RpcUpload{id, std::to_string(*seconds)};
}

std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> TZ20RpcMaker(
    TZ20RpcOptions options) {
  return [options](const std::string& address) -> std::unique_ptr<ZelmoServer> {
    return std::make_unique<TZ20Rpc>(address, options);
  };
}

}  // namespace ravlen
