// Names as Outlook compares them: letter case ignored in the scripts that Outlook's names use,
// everything else compared as it is.
#include "sources/automation/names.h"

#include <gtest/gtest.h>

#include <string>

namespace ravlen {
namespace {

TEST(NamesEqual, IgnoresLetterCaseOnlyWhereThereIsOne) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"Kontakte", "KONTAKTE", true},
      {"Kontakte", "Kontakt", false},
      {"Kontakt", "Kontakte", false},
      {"\u00C4rger", "\u00E4RGER", true},  // Latin-1
      {"\u00DE", "\u00FE", true},          // the last capital of Latin-1
      {"\u00D7", "\u00F7", false},         // multiplication and division signs are no letters
      {"\u00DF", "SS", false},             // no letter becomes two
      {"\u0178", "\u00FF", true},          // Y with diaeresis, whose small letter is Latin-1's
      {"\u0100", "\u0101", true},          // Latin Extended-A, capital on the even code point
      {"\u012E", "\u012F", true},
      {"\u0130", "i", false},  // dotted capital I and dotless small i have no partner here
      {"I", "\u0131", false},
      {"\u0139", "\u013A", true},  // ... capital on the odd code point
      {"\u017D", "\u017E", true},
      {"\u014A", "\u014B", true},
      {"\u0101", "\u0102", false},             // neighbours of different pairs
      {"\u0391\u03A9", "\u03B1\u03C9", true},  // Greek
      {"\u03A3", "\u03C2", false},             // capital sigma is the middle sigma only
      {"\u0416", "\u0436", true},              // Cyrillic
      {"\u0401", "\u0451", true},
      {"\u040F", "\u045F", true},
      {"\xC4", "\xE4", false},  // bytes that are no UTF-8 stand for themselves...
      {"\xC4", "\u00C4", false},
      {"\xFF", "\xFF", true},
      {"a\xC3", "A\xC3", true},  // ... also cut off at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(NamesEqual(c.a, c.b), c.equal);
    EXPECT_EQ(NamesEqual(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace ravlen
