/*
 * Builds the function the program calls to make a ZelmoServer for an address. With
 * RAVLEN_WIN32_SERVER_CLIENT set, it fills TZ20RpcOptions with the CA file and returns
 * TZ20RpcMaker's maker. Otherwise every address gets a fresh NoServerClient, whose calls all fail
 * with the same NoAnswer failure.
 */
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
  Result<std::string> Login(const std::string&, const std::string&) override { return None(); }
  Status Logout() override { return None(); }
  Result<TZ20RpcVersion> GetRegistryData() override { return None(); }
  Result<std::string> GetContainer(const std::string&, const std::string&,
                                   const std::string&) override {
    return None();
  }
  Result<std::string> AddContainer(const std::string&, const std::string&,
                                   const std::string&) override {
    return None();
  }
  Result<TZ20RpcUpload> UploadTempFile(const std::string&) override { return None(); }
  Result<std::string> SaveContact(const std::string&, bool) override { return None(); }
  Result<std::string> SaveEvent(const std::string&, bool) override { return None(); }
  Result<std::string> CreateRecurException(const std::string&, bool, bool, bool) override {
    return None();
  }
  Result<std::string> SaveTask(const std::string&) override { return None(); }
  // Both ids are references to one empty member string, so they stay valid as long as the object
  // lives.
  const std::string& accountId() const override { return none_; }
  const std::string& contactId() const override { return none_; }
  // No call ever waits on anything, so there is nothing to stop or reset.
  void Cancel() override {}
  void Rearm() override {}

 private:
  // Each override returns this directly, so Failure converts into every Result<T> and Status used
  // above. Every call therefore reports ErrorKind::NoAnswer with the same text.
  static Failure None() {
    return Fail(ErrorKind::NoAnswer, "ERROR: This build of Ravlen has no server client.");
  }
  std::string none_;
};

}  // namespace

std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> ProgramServerFactory(
    const std::string&) {
  // The address and the CA file are ignored, and each call of the maker gives a new, separate
  // object.
  return [](const std::string&) { return std::make_unique<NoServerClient>(); };
}

#endif

}  // namespace ravlen
