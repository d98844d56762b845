// libFuzzer target: request bodies of a logged-in session through the stand-in's dispatch, its
// methods, record checks and storage. "@A@", "@C@" and "@T@" in an input stand for the ids of
// the account's address book, calendar and task list, so inputs can reach the saves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/zelmo-standin/service.h"
#include "tools/zelmo-standin/storage.h"

namespace {

using namespace zelmo_standin;

struct Harness {
  Storage storage{""};
  StandinService service{storage, ServiceConfig{}};
  Call call;
  std::string containers[3];

  Harness() {
    const Account account = storage.EnsureAccount("demo", "Demo", HashPassword("demo"));
    Call login;
    login.body =
        R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"demo"},"id":1})";
    const Reply reply = service.HandleRpc(login);
    const Json answer = Json::parse(reply.body);
    call.jsonKey = answer["result"]["jsonKey"].get<std::string>();
    const std::string& cookie = reply.setCookie;
    call.sessionCookie =
        cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
    for (int i = 0; i < 3; ++i) {
      containers[i] =
          storage.ListContainers(kApplications[i], "personal", account.id, account.id).front().id;
    }
  }
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  std::string body(reinterpret_cast<const char*>(data), size);
  ReplaceAll(body, "@A@", harness.containers[0]);
  ReplaceAll(body, "@C@", harness.containers[1]);
  ReplaceAll(body, "@T@", harness.containers[2]);
  harness.call.body = body;
  const Reply reply = harness.service.HandleRpc(harness.call);
  // Whatever came in, the answer is JSON the client can read.
  if (reply.kind == Reply::Kind::kJson && !Json::accept(reply.body)) {
    __builtin_trap();
  }
  harness.call.body = std::move(body);
  harness.service.HandleUpload(harness.call);
  return 0;
}
