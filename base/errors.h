#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace ravlen {

// What went wrong, for a caller that must tell failures apart (an exit status, whether to show
// the class name, whether to go on).
enum class ErrorKind {
  Usage,       // the user asked for something that cannot be done: an unknown name, a bad option
  Connection,  // no session with the server came about
  Refused,     // the server answered, but did not accept the call
  NoAnswer,    // the server gave no usable answer
  Cancelled,   // the user stopped it
  File,        // a file could not be read or written
  Data,        // a value or an answer that cannot be read as what it should be
  Outlook,     // Outlook (or what stands in for it) failed
};

// The program's errors carry a class name and a kind besides their message, because the error
// boxes show the class name ("Zeile 3, Fehler Exception: ..."). Exception is the general class;
// raised without a kind it is a failure of the Outlook side, where the reader raises it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, ErrorKind kind = ErrorKind::Outlook)
      : std::runtime_error(message), message_(message), kind_(kind) {}
  virtual std::string ClassName() const { return "Exception"; }
  // The whole message: what() ends at a NUL, which a text from a mailbox may hold.
  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }

 private:
  std::string message_;
  ErrorKind kind_;
};

// An automation call that failed: Outlook's own message (or the stand-in's).
class EOleException : public Exception {
 public:
  explicit EOleException(const std::string& message) : Exception(message, ErrorKind::Outlook) {}
  std::string ClassName() const override { return "EOleException"; }
};

// A value that cannot be converted to the type asked for (text to date or number, and so on).
class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& message) : Exception(message, ErrorKind::Data) {}
  std::string ClassName() const override { return "EConvertError"; }
};

// How an error reads for the user, whole (never cut at a NUL). With withClassName, the errors
// of Outlook and of data read "CLASS: MESSAGE", as the reader's error boxes show them, and an
// error from outside the program "Exception: MESSAGE"; the program's own failures (usage, the
// server, files) are their message alone, which says what failed.
std::string ErrorText(const std::exception& error, bool withClassName = true);

}  // namespace ravlen
