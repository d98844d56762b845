#pragma once

#include <stdexcept>
#include <string>

namespace ravlen {

// The program's errors carry a class name besides their message, because the error boxes show
// both ("Zeile 3, Fehler Exception: ..."). Exception is the general class; the automation layer
// and the conversions raise the two more specific classes below.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  virtual std::string ClassName() const { return "Exception"; }
  // The whole message: what() ends at a NUL, which a text from a mailbox may hold.
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// An automation call that failed: Outlook's own message (or the stand-in's).
class EOleException : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EOleException"; }
};

// A value that cannot be converted to the type asked for (text to date or number, and so on).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EConvertError"; }
};

}  // namespace ravlen
