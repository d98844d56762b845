#pragma once

// What a test reads of a call's result: the failure's text and kind, or nothing for a call that
// succeeded, so that an expectation can name "no failure" as one case of a table.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/result.h"

namespace ravlen::test {

// The failure's text; empty for a call that succeeded.
template <typename T>
std::string FailureText(const Result<T>& result) {
  return result.ok() ? std::string() : result.text();
}

// The failure's kind; nullopt for a call that succeeded.
template <typename T>
std::optional<ErrorKind> FailureKind(const Result<T>& result) {
  return result.ok() ? std::nullopt : std::optional<ErrorKind>(result.kind());
}

// The value of a call that must succeed; a failure fails the test with its text, and the test
// goes on with an empty value.
template <typename T>
T Must(Result<T> result) {
  if (!result.ok()) {
    ADD_FAILURE() << "the call failed: " << result.text();
    return T{};
  }
  return std::move(result).value();
}

}  // namespace ravlen::test
