#include "gui/win32/server_factory.h"

#if RAVLEN_WIN32_SERVER_CLIENT
#include "zelmo/client/zelmo20_rpc.h"
#endif

namespace ravlen {

#if RAVLEN_WIN32_SERVER_CLIENT

std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> ProgramServerFactory(
    const std::string& caFile) {
  TZ20RpcOptions options;
  options.caFile = caFile;
  return TZ20RpcMaker(options);
}

#else

namespace {

// A build without a server client: every call fails as without an answer, with the reason.
class NoServerClient : public ZelmoServer {
 public:
  std::optional<std::string> Login(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool Logout() override { return false; }
  void GetRegistryData(TZ20RpcVersion& version) override { version = {}; }
  std::string GetContainer(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string AddContainer(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void UploadTempFile(const std::string&, TZ20RpcUpload& upload) override { upload = {}; }
  std::string SaveContact(const std::string&, bool) override { return {}; }
  std::string SaveEvent(const std::string&, bool) override { return {}; }
  std::string CreateRecurException(const std::string&, bool, bool, bool) override { return {}; }
  std::string SaveTask(const std::string&) override { return {}; }
  const std::string& accountId() const override { return none_; }
  const std::string& contactId() const override { return none_; }
  const ZelmoError& LastCallError() const override { return error_; }
  void Cancel() override {}
  void Rearm() override {}

 private:
  std::string none_;
  ZelmoError error_{TZ20RpcErrorKind::NoAnswer, 0,
                    "ERROR: This build of Ravlen has no server client."};
};

}  // namespace

std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> ProgramServerFactory(
    const std::string&) {
  return [](const std::string&) { return std::make_unique<NoServerClient>(); };
}

#endif

}  // namespace ravlen
