/*
 * Turns fault rule text into FaultRule values and names fault kinds for the log. FaultPlan keeps
 * one call counter per rule behind a mutex. For each call, Next advances the counter of every rule
 * whose method matches and fires the rules whose counter reaches a multiple of `every`.
 */
#include "faults.h"

#include <charconv>

namespace zelmo_standin {

namespace {

// from_chars accepts no sign, space or trailing text. Refusing zero keeps `every` from ever being
// a divisor of zero in Next.
std::optional<unsigned long> ParsePositive(std::string_view text) {
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Splits at the first two colons only, so the kind may hold its own colon. For example
// "Zelmobase.login:3:slow:250" gives method "Zelmobase.login", every 3, kSlow with a 250 ms delay.
// An empty method is refused.
std::optional<FaultRule> ParseFaultRule(std::string_view text) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos || first == 0) {
    return std::nullopt;
  }
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  FaultRule rule;
  rule.method = std::string(text.substr(0, first));
  const auto every = ParsePositive(text.substr(first + 1, second - first - 1));
  if (!every) {
    return std::nullopt;
  }
  rule.every = *every;
  const std::string_view kind = text.substr(second + 1);
  if (kind == "rpc-error") {
    rule.kind = FaultKind::kRpcError;
  } else if (kind == "html") {
    rule.kind = FaultKind::kHtml;
  } else if (kind == "empty") {
    rule.kind = FaultKind::kEmpty;
  } else if (kind == "drop") {
    rule.kind = FaultKind::kDrop;
  } else if (kind.starts_with("slow:")) {
    // The delay is the text after "slow:".
    const auto ms = ParsePositive(kind.substr(5));
    // A day is far beyond any client's patience; larger values are surely typing errors.
    if (!ms || *ms > 86'400'000) {
      return std::nullopt;
    }
    rule.kind = FaultKind::kSlow;
    rule.delay = std::chrono::milliseconds(*ms);
  } else {
    return std::nullopt;
  }
  return rule;
}

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone:
      return "none";
    case FaultKind::kRpcError:
      return "rpc-error";
    case FaultKind::kHtml:
      return "html";
    case FaultKind::kEmpty:
      return "empty";
    case FaultKind::kDrop:
      return "drop";
    case FaultKind::kSlow:
      return "slow";
  }
  // Reached only for a value outside the enumerators listed above.
  return "none";
}

FaultPlan::FaultPlan(std::vector<FaultRule> rules)
    : rules_(std::move(rules)), counts_(rules_.size(), 0) {}

// Rules are checked in list order, and every matching counter advances even after a failure was
// chosen. Slow delays add up, and the first failing rule that fires wins. With "*:2:slow:100" and
// "m:2:drop", the 2nd call of m waits 100 ms and is then dropped.
FaultDecision FaultPlan::Next(std::string_view method) {
  FaultDecision decision;
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const FaultRule& rule = rules_[i];
    if (rule.method != "*" && rule.method != method) {
      continue;
    }
    // With every = 3, the rule fires on the 3rd, 6th, 9th … matching call.
    if (++counts_[i] % rule.every != 0) {
      continue;
    }
    if (rule.kind == FaultKind::kSlow) {
      decision.delay += rule.delay;
    } else if (decision.failure == FaultKind::kNone) {
      decision.failure = rule.kind;
    }
  }
  return decision;
}

}  // namespace zelmo_standin
