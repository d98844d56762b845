// How errors read for the user, wherever they are shown.
#include <gtest/gtest.h>

#include <system_error>

#include "base/errors.h"

namespace ravlen {
namespace {

// Checks ErrorText with and without the class prefix. Exception and EConvertError keep an embedded
// NUL, the Usage and NoAnswer kinds get no prefix, and a std::runtime_error is labelled
// "Exception".
TEST(ErrorText, ClassNamesForOutlookAndDataOnlyAndNeverCutAtANul) {
  // The explicit length of 10 keeps the NUL and the "b\"" after it; building from a C string would
  // stop at the NUL.
  const std::string withNul("Feld \"a\0b\"", 10);
  struct Case {
    std::string withClass, without;
  };
  const auto text = [](const std::exception& e) { return Case{ErrorText(e), ErrorText(e, false)}; };
  const std::vector<std::pair<Case, Case>> cases = {
      {text(Exception(withNul)), {"Exception: " + withNul, withNul}},
      {text(EOleException("Unknown name.")), {"EOleException: Unknown name.", "Unknown name."}},
      {text(EConvertError(withNul)), {"EConvertError: " + withNul, withNul}},
      {text(Exception("no such store", ErrorKind::Usage)), {"no such store", "no such store"}},
      {text(Exception("ERROR: nothing", ErrorKind::NoAnswer)),
       {"ERROR: nothing", "ERROR: nothing"}},
      {text(std::runtime_error("out of range")), {"Exception: out of range", "out of range"}},
  };
  for (const auto& [got, expected] : cases) {
    EXPECT_EQ(got.withClass, expected.withClass);
    EXPECT_EQ(got.without, expected.without);
  }
}

}  // namespace
}  // namespace ravlen
