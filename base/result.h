#pragma once

// The one way an expected failure travels: a call that may fail for reasons of normal work (a
// server call refused or unanswered, a file that cannot be written, a journal that cannot be
// read) returns Result<T>, which holds either the value or a Failure with its kind and its text.
// Exceptions are kept for what breaks the program's assumptions (see README.md).

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/errors.h"

namespace ravlen {

// Why a call failed: what a caller tells failures apart by (kind), what the user is shown (text,
// whole and with every secret already hidden), and a code from below where there is one (the
// HTTP status of a refused answer; 0 where none came or none applies). `cause` is the layer's own
// finer reason where the kind is too coarse for the user's words: for a server call without an
// answer, zelmo's TransportCause (zelmo/transport_cause.h); 0 for none.
struct Failure {
  ErrorKind kind = ErrorKind::Data;
  std::string text;
  long code = 0;
  int cause = 0;
};

// Makes a Failure; reads better at a return than a brace list.
inline Failure Fail(ErrorKind kind, std::string text, long code = 0) {
  return Failure{kind, std::move(text), code, 0};
}

// The value of a call that succeeded, or why it failed. Converts implicitly from both, so a
// function returns either `value` or `Fail(...)`. Reading the value of a failed result (or the
// failure of a good one) is a fault of the caller, checked by an assertion.
template <typename T>
class [[nodiscard]] Result {
 public:
  static_assert(!std::is_same_v<T, Failure>, "a result holds a value or a failure, not both");

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Failure& failure() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  ErrorKind kind() const { return failure().kind; }
  const std::string& text() const { return failure().text; }

  // The value, or `fallback` for a failed result.
  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Failure> state_;
};

// A call that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}  // NOLINT: implicit

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  const Failure& failure() const {
    assert(!ok_);
    return failure_;
  }
  ErrorKind kind() const { return failure().kind; }
  const std::string& text() const { return failure().text; }

 private:
  Failure failure_;
  bool ok_ = true;
};

using Status = Result<void>;

// A good Status, for a `return Ok();` that reads as what it says.
inline Status Ok() {
  return Status();
}

// Where a failure must become an exception after all (a handler whose guard shows it in a box):
// the program's Exception with the failure's kind and text.
[[noreturn]] inline void Raise(const Failure& failure) {
  throw Exception(failure.text, failure.kind);
}

}  // namespace ravlen
