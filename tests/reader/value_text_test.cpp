/*
 * Tests the text helpers used when items are written out. JsonText escapes a value for use inside
 * a one-line JSON string, DateText and ShortDateText format dates by RegionalSettings, LabelText
 * cleans a label, and SplitLines breaks text into list entries. Each escaped result is parsed back
 * with nlohmann::json to confirm what a JSON reader receives. The parameterized suites use each
 * case's name as the test name.
 */
#include "reader/value_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "base/errors.h"
#include "base/regional_settings.h"
#include "reader/item_reading.h"
#include "tests/support/item_text.h"

namespace ravlen {
namespace {

using test::SplitLines;

struct JsonTextCase {
  const char* name;
  std::string input;
  std::string expected;
  // Differs from input where CRLF collapses to a single \n or a tab turns into four blanks.
  std::string decoded;  // what a JSON reader makes of the escaped text
};

// Test names show the case, not the bytes of the struct.
void PrintTo(const JsonTextCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonTextTest : public ::testing::TestWithParam<JsonTextCase> {};

TEST_P(JsonTextTest, EscapesForOneLineJsonString) {
  const JsonTextCase& c = GetParam();
  const std::string escaped = JsonText(Variant(c.input), RegionalSettings{});
  EXPECT_EQ(escaped, c.expected);
  EXPECT_EQ(escaped.find('\r'), std::string::npos);
  EXPECT_EQ(escaped.find('\n'), std::string::npos);
  // Wrapping the result in quotes makes it a JSON string literal, and parse throws on any invalid
  // escape, which fails the case.
  const auto parsed = nlohmann::json::parse("\"" + escaped + "\"");
  EXPECT_EQ(parsed.get<std::string>(), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextTest,
    ::testing::Values(
        JsonTextCase{"Empty", "", "", ""},
        JsonTextCase{"Plain", "Köln, Hauptstraße 12", "Köln, Hauptstraße 12",
                     "Köln, Hauptstraße 12"},
        JsonTextCase{"BackslashBeforeQuote", "a\\\"b", "a\\\\\\\"b", "a\\\"b"},
        JsonTextCase{"Quotes", "\"x\"", "\\\"x\\\"", "\"x\""},
        JsonTextCase{"CrLfIsOneLineBreak", "a\r\nb", "a\\nb", "a\nb"},
        JsonTextCase{"Lf", "a\nb\n", "a\\nb\\n", "a\nb\n"},
        JsonTextCase{"LoneCrStaysOnTheLine", "a\rb", "a\\u000Db", "a\rb"},
        JsonTextCase{"CrBeforeCrLf", "a\r\r\nb", "a\\u000D\\nb", "a\r\nb"},
        JsonTextCase{"LfCr", "a\n\rb", "a\\n\\u000Db", "a\n\rb"},
        JsonTextCase{"TrailingCr", "a\r", "a\\u000D", "a\r"},
        JsonTextCase{"TabIsFourBlanks", "a\tb", "a    b", "a    b"},
        JsonTextCase{"OtherControlCharacters", std::string("\x01\x08\x0c\x1b\x1f", 5),
                     "\\u0001\\u0008\\u000C\\u001B\\u001F", std::string("\x01\x08\x0c\x1b\x1f", 5)},
        JsonTextCase{"Nul", std::string("a\0b", 3), "a\\u0000b", std::string("a\0b", 3)},
        JsonTextCase{"DelAndBlankUnchanged", "a\x7f b", "a\x7f b", "a\x7f b"}),
    [](const ::testing::TestParamInfo<JsonTextCase>& info) { return info.param.name; });

// An empty Variant gives empty text, not null or zero.
TEST(JsonTextValues, NumbersAsTheAutomationLayerWritesThem) {
  EXPECT_EQ(JsonText(Variant(std::int32_t{42}), RegionalSettings{}), "42");
  EXPECT_EQ(JsonText(Variant(-1.5), RegionalSettings{}), "-1.5");
  EXPECT_EQ(JsonText(Variant(), RegionalSettings{}), "");
}

// The date part is always year-month-day with hyphens and a four-digit year, and only the time
// separator comes from the settings. The "dd.mm.yyyy" short format has no effect here, and year
// 800 is padded to 0800.
TEST(DateTextTest, WritesDateAndTimeWithTheRegionalTimeSeparator) {
  struct Case {
    DateTimeParts parts;
    std::string separator;
    std::string expected;
  };
  const Case cases[] = {
      {{2013, 3, 1, 19, 5, 9, 0}, ":", "2013-03-01 19:05:09"},
      {{2013, 3, 1, 19, 5, 9, 0}, ".", "2013-03-01 19.05.09"},
      {{4501, 1, 1, 0, 0, 0, 0}, ":", "4501-01-01 00:00:00"},
      // Milliseconds are cut off, never rounded into the next second or day.
      {{2099, 12, 31, 23, 59, 59, 999}, ":", "2099-12-31 23:59:59"},
      {{1899, 12, 30, 0, 0, 0, 0}, ":", "1899-12-30 00:00:00"},
      {{800, 2, 3, 4, 5, 6, 0}, ":", "0800-02-03 04:05:06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText(Variant(OleDate::FromParts(c.parts)), {"dd.mm.yyyy", c.separator}),
              c.expected);
  }
}

TEST(DateTextTest, ShortDateFollowsTheRegionalFormat) {
  const Variant date(OleDate::FromParts({2013, 4, 1, 10, 0, 0, 0}));
  // "dd" pads the day and month and "d" does not, so 1 April becomes 01.04.2013 or 4/1/2013.
  EXPECT_EQ(ShortDateText(date, {"dd.mm.yyyy", ":"}), "01.04.2013");
  EXPECT_EQ(ShortDateText(date, {"m/d/yyyy", ":"}), "4/1/2013");
}

TEST(DateTextTest, ValueThatIsNoDateRaisesTheConversionError) {
  EXPECT_THROW(DateText(Variant("kein Datum"), RegionalSettings{}), EConvertError);
}

// Each '=' and each line-break character becomes one blank, so CRLF leaves two blanks and a lone
// CR or LF leaves one. Quotes stay.
TEST(LabelTextTest, ReplacesWhatWouldBreakTheEntry) {
  EXPECT_EQ(LabelText("A=B"), "A B");
  EXPECT_EQ(LabelText("==x=="), "  x  ");
  EXPECT_EQ(LabelText("Zeile 1\r\nZeile 2\rZeile 3\nEnde"), "Zeile 1  Zeile 2 Zeile 3 Ende");
  EXPECT_EQ(LabelText("Müller \"Chef\""), "Müller \"Chef\"");
  EXPECT_EQ(LabelText(""), "");
}

struct AppendCase {
  const char* name;
  std::string text;
  std::vector<std::string> entries;
};

// Test names show the case, not the bytes of the struct.
void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitLinesTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(SplitLinesTest, SplitsIntoEntriesBehindTheExistingOnes) {
  // The list starts with one entry, which proves that the lines are appended behind the existing
  // ones rather than replacing them.
  std::vector<std::string> list = {"vorher=1"};
  const std::vector<std::string> lines = SplitLines(GetParam().text);
  list.insert(list.end(), lines.begin(), lines.end());
  std::vector<std::string> expected = {"vorher=1"};
  expected.insert(expected.end(), GetParam().entries.begin(), GetParam().entries.end());
  EXPECT_EQ(list, expected);
}

// CR, LF and CRLF each count as one break, while LF followed by CR counts as two. A final break
// adds no empty entry, but "\r\n" alone yields one empty entry and empty text yields none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(AppendCase{"EmptyTextAddsNothing", "", {}},
                      AppendCase{"OneLine", "a=1", {"a=1"}},
                      AppendCase{"CrLf", "a=1\r\nb=2", {"a=1", "b=2"}},
                      AppendCase{"Lf", "a=1\nb=2", {"a=1", "b=2"}},
                      AppendCase{"Cr", "a=1\rb=2", {"a=1", "b=2"}},
                      AppendCase{"FinalBreakAddsNothing", "a=1\r\n", {"a=1"}},
                      AppendCase{"EmptyLineInside", "a=1\r\n\r\nb=2", {"a=1", "", "b=2"}},
                      AppendCase{"EmptyLineAtStart", "\r\na=1", {"", "a=1"}},
                      AppendCase{"OnlyABreak", "\r\n", {""}},
                      AppendCase{"EmptyLineThenFinalBreak", "a=1\r\n\r\n", {"a=1", ""}},
                      AppendCase{"LfCrIsTwoBreaks", "a=1\n\rb=2", {"a=1", "", "b=2"}},
                      AppendCase{"MixedBreaks", "a\rb\nc\r\nd", {"a", "b", "c", "d"}}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ravlen
