#include "standin_client.h"

#include <httplib.h>

#include <stdexcept>

namespace standin_test {

// Builds a JSON object from key/value pairs; when a key repeats, the later value overwrites the
// earlier one.
Json Params(std::initializer_list<std::pair<const std::string, Json>> members) {
  Json params = Json::object();
  for (const auto& [key, value] : members) {
    params[key] = value;
  }
  return params;
}

StandinClient::StandinClient(int port, std::chrono::milliseconds timeout,
                             const std::string& caFile) {
  const std::string base =
      (caFile.empty() ? "http://127.0.0.1:" : "https://localhost:") + std::to_string(port);
  http_ = std::make_unique<httplib::Client>(base);
  if (!caFile.empty()) {
    http_->set_ca_cert_path(caFile.c_str());
    http_->enable_server_certificate_verification(true);
  }
  // One timeout value applies to connecting, reading and writing, each counted separately.
  http_->set_connection_timeout(timeout);
  http_->set_read_timeout(timeout);
  http_->set_write_timeout(timeout);
}

StandinClient::~StandinClient() = default;

HttpAnswer StandinClient::Post(const std::string& target, const std::string& body, bool withKey,
                               bool withCookie) {
  httplib::Headers headers;
  // Each header is sent only when its flag is set and its value is non-empty, so before Login
  // neither goes out; passing false lets a test leave a header off on purpose.
  if (withCookie && !cookie.empty()) {
    headers.emplace("Cookie", cookie);
  }
  if (withKey && !jsonKey.empty()) {
    headers.emplace("X-Zelmo20-JsonKey", jsonKey);
  }
  headers.emplace("X-Zelmo20-Request-Type", "JSON");
  HttpAnswer answer;
  auto result = http_->Post(target, headers, body, "application/json; charset=UTF-8");
  // With no answer (refused connection, timeout), the result keeps ok=false, status -1 and an
  // empty body.
  if (!result) {
    return answer;
  }
  answer.ok = true;
  answer.status = result->status;
  answer.body = result->body;
  // get_header_value yields an empty string when the header is absent.
  answer.contentType = result->get_header_value("Content-Type");
  answer.setCookie = result->get_header_value("Set-Cookie");
  return answer;
}

Json StandinClient::Call(const std::string& method, const Json& params) {
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  request["params"] = params;
  // Every request carries the same id, 999.
  request["id"] = 999;
  const HttpAnswer answer = Post(path, request.dump());
  // A failed Post leaves the body empty, and that parses to the discarded value instead of
  // throwing.
  return Json::parse(answer.body, nullptr, false);
}

Json StandinClient::Result(const std::string& method, const Json& params) {
  const Json answer = Call(method, params);
  // An answer without "result", such as one carrying "error", throws and includes the whole answer
  // in the message.
  if (!answer.is_object() || !answer.contains("result")) {
    throw std::runtime_error(method + " failed: " + answer.dump());
  }
  return answer["result"];
}

bool StandinClient::Login(const std::string& user, const std::string& password) {
  Json request = Json::object();
  request["jsonrpc"] = "2.0";
  request["method"] = "Zelmobase.login";
  request["params"] = Params({{"username", user}, {"password", password}});
  request["id"] = 999;
  // The envelope is built here rather than through Call, because the Set-Cookie header of the
  // answer is needed.
  const HttpAnswer answer = Post(path, request.dump());
  const Json parsed = Json::parse(answer.body, nullptr, false);
  // "success" must be exactly true; any other value, or a missing one, counts as a failed login.
  if (!parsed.is_object() || !parsed.contains("result") || parsed["result"]["success"] != true) {
    return false;
  }
  // Keeps only the part before the first ';', dropping attributes: "sid=abc; Path=/" becomes
  // "sid=abc". Without a ';', find returns npos and the whole header is kept.
  cookie = answer.setCookie.substr(0, answer.setCookie.find(';'));
  jsonKey = parsed["result"]["jsonKey"];
  accountId = parsed["result"]["account"]["accountId"];
  return true;
}

Json StandinClient::Upload(const std::string& bytes, const std::string& fileName) {
  httplib::Headers headers;
  if (!cookie.empty()) {
    headers.emplace("Cookie", cookie);
  }
  headers.emplace("X-File-Name", fileName);
  headers.emplace("X-File-Type", "image/jpeg");
  headers.emplace("X-Requested-With", "XMLHttpRequest");
  headers.emplace("X-Zelmo20-Request-Type", "HTTP");
  // The raw bytes are the body and the method goes in the query string; the cookie is sent, but
  // the key header is not.
  auto result = http_->Post(path + "?method=Zelmobase.uploadTempFile", headers, bytes,
                            "application/x-www-form-urlencoded");
  if (!result) {
    // No answer gives a null value, while an answer that is not JSON parses to the discarded
    // value.
    return Json();
  }
  return Json::parse(result->body, nullptr, false);
}

std::string StandinClient::WritableContainer(const std::string& application,
                                             const std::string& type) {
  const Json list = Result("Zelmobase_Container.getContainer",
                           Params({{"application", application},
                                   {"containerType", type},
                                   {"owner", type == "personal" ? accountId : "false"}}));
  for (const Json& c : list) {
    // The container must have is_deleted equal to the number 0 and addGrant equal to true.
    if (c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == true) {
      return c["id"];
    }
  }
  throw std::runtime_error("no writable " + application + " container");
}

}  // namespace standin_test
