#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tools/zelmo-standin/json.h"

namespace httplib {
class Client;
}

namespace standin_test {

using Json = zelmo_standin::Json;

struct HttpAnswer {
  bool ok = false;  // an answer arrived
  int status = -1;
  std::string body;
  std::string contentType, setCookie;
};

// Speaks the stand-in's protocol the way the import program does: a session cookie and the
// session key header once logged in. Each object is one session.
class StandinClient {
 public:
  explicit StandinClient(int port, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                         const std::string& caFile = "");
  ~StandinClient();

  HttpAnswer Post(const std::string& target, const std::string& body, bool withKey = true,
                  bool withCookie = true);
  // The whole parsed answer; a discarded (null) value when there was none or it was not JSON.
  Json Call(const std::string& method, const Json& params);
  Json Result(const std::string& method, const Json& params);  // "result", or throws

  bool Login(const std::string& user = "demo", const std::string& password = "demo");
  Json Upload(const std::string& bytes, const std::string& fileName = "pic.jpg");

  // The first container of this kind that accepts new records.
  std::string WritableContainer(const std::string& application,
                                const std::string& type = "personal");

  std::string cookie, jsonKey, accountId;
  std::string path = "/index.php";

 private:
  std::unique_ptr<httplib::Client> http_;
};

Json Params(std::initializer_list<std::pair<const std::string, Json>> members);

}  // namespace standin_test
