#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmo_standin {

// How a call that was picked for a fault fails. kSlow does not fail: it only delays the answer.
enum class FaultKind { kNone, kRpcError, kHtml, kEmpty, kDrop, kSlow };

struct FaultRule {
  std::string method;  // a server method name, or "*" for every call
  unsigned long every = 1;
  FaultKind kind = FaultKind::kNone;
  std::chrono::milliseconds delay{0};  // kSlow only
};

// "METHOD:N:KIND" with KIND one of rpc-error, html, empty, drop, slow:MS; nullopt when malformed.
std::optional<FaultRule> ParseFaultRule(std::string_view text);

const char* FaultKindName(FaultKind kind);

// What to do with one call: wait `delay`, then fail as `failure` says (kNone: answer normally).
struct FaultDecision {
  FaultKind failure = FaultKind::kNone;
  std::chrono::milliseconds delay{0};
};

// Counts the calls per fault and picks every Nth. Safe to use from several threads.
class FaultPlan {
 public:
  explicit FaultPlan(std::vector<FaultRule> rules = {});

  // Counts one call of `method` (empty when the request named none) and decides its fate.
  FaultDecision Next(std::string_view method);

 private:
  std::mutex mutex_;
  std::vector<FaultRule> rules_;
  std::vector<unsigned long> counts_;
};

}  // namespace zelmo_standin
