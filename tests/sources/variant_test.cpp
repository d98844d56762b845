/*
 * Checks how the automation Variant converts to text, 32-bit integer, bool, double, date and
 * object, and how two Variants compare. Most tests walk a table of values and their expected
 * results; the others list inputs that must throw EConvertError, or EOleException for ToObject.
 * Dates count days from a day-zero epoch, so a date can turn into a number and a number into a
 * date.
 */
#include "sources/automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/regional_settings.h"
#include "sources/automation/automation.h"

namespace ravlen {
namespace {

// Parts run from year down to millisecond; leaving out the time gives midnight.
OleDate Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return OleDate::FromParts({y, mo, d, h, mi, s, ms});
}

// A stand-in object for the conversions that take objects.
class Dummy : public AutomationObject {
 public:
  // Every override returns nothing useful, so a Dummy serves only as an object held inside a
  // Variant.
  Variant Invoke(std::string_view, const std::vector<Variant>&) override { return {}; }
  std::optional<DispatchId> GetIdOfName(std::string_view) override { return std::nullopt; }
  Variant GetProperty(DispatchId) override { return {}; }
};

// Without settings given, a date is written in the fixed ones ("dd.mm.yyyy", ":").
class VariantTest : public ::testing::Test {};

// The exact text that ToText gives for the value when no regional settings are passed.
struct TextCase {
  Variant value;
  std::string text;
};

TEST_F(VariantTest, ToText) {
  // Doubles print as the shortest text that reads back to the same double. 123456789012345 (15
  // digits) stays plain but 1e15 switches to exponent form, as does 1e-7 while 0.00001 does not;
  // the exponent has a sign and at least two digits. A date at exact midnight shows no time, and
  // milliseconds never show, so 500 ms after midnight still prints the date alone.
  const std::vector<TextCase> cases = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(0), "0"},
      {Variant(-42), "-42"},
      {Variant(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {Variant(2.5), "2.5"},
      {Variant(-0.125), "-0.125"},
      {Variant(2.0), "2"},
      {Variant(0.1), "0.1"},
      {Variant(0.1 + 0.2), "0.30000000000000004"},  // shortest round trip, not 15 digits
      {Variant(1000000.0), "1000000"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1e15), "1E+15"},
      {Variant(1.5e20), "1.5E+20"},
      {Variant(0.00001), "0.00001"},
      {Variant(1e-7), "1E-07"},
      {Variant(-2.5e-300), "-2.5E-300"},
      {Variant("Köln"), "Köln"},
      {Variant(Date(2013, 3, 1, 19, 5, 9)), "01.03.2013 19:05:09"},
      {Variant(Date(1970, 12, 24)), "24.12.1970"},  // midnight: date only
      {Variant(Date(1970, 12, 24, 0, 0, 0, 500)), "24.12.1970"},
      {Variant(Date(1899, 12, 30, 12)), "30.12.1899 12:00:00"},
      {Variant(Date(4501, 1, 1)), "01.01.4501"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.value.ToText(), c.text) << "expected " << c.text;
  }
}

TEST_F(VariantTest, DateTextFollowsTheRegionalSettings) {
  // The date order, the missing leading zeros, the two-digit year and the time separator all come
  // from the settings, yet the time fields keep two digits each ("07.08.09").
  EXPECT_EQ(Variant(Date(2005, 1, 9, 7, 8, 9)).ToText({"m/d/yy", "."}), "1/9/05 07.08.09");
  EXPECT_EQ(Variant(Date(2005, 1, 9, 7, 8, 9)).ToText(), "09.01.2005 07:08:09");
}

struct IntCase {
  Variant value;
  std::int32_t expected;
};

// Doubles round half to even, so 2.5 gives 2 and 3.5 gives 4. True becomes -1. Strings are trimmed
// and may carry a sign, a fraction or an exponent, and then round like doubles. A date turns into
// its day count: noon on day 2 is 2.5 and rounds to 2, noon on day 3 is 3.5 and rounds to 4.
TEST_F(VariantTest, ToInt32) {
  const std::vector<IntCase> cases = {
      {Variant(), 0},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(17), 17},
      {Variant(2.5), 2},  // half to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(-3.5), -4},
      {Variant(2.4999), 2},
      {Variant(2.5001), 3},
      {Variant(2147483647.4), 2147483647},
      {Variant(-2147483648.0), std::numeric_limits<std::int32_t>::min()},
      {Variant("42"), 42},
      {Variant(" -7 "), -7},
      {Variant("+8"), 8},
      {Variant("2.5"), 2},
      {Variant("1e3"), 1000},
      {Variant(Date(1900, 1, 1, 12)), 2},  // 2.5 days
      {Variant(Date(1900, 1, 2, 12)), 4},  // 3.5 days
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(c.value.ToInt32(), c.expected) << "value " << c.value.ToText();
  }
}

TEST_F(VariantTest, ToInt32Refuses) {
  // 2147483647.5 rounds to the even 2147483648, one past the int32 maximum, so it is refused where
  // 2147483647.4 was not. Strings with trailing junk, a comma as decimal mark, hex or "inf" are
  // refused, and so is any number out of range.
  const std::vector<Variant> cases = {
      Variant(2147483647.5),
      Variant(-2147483649.0),
      Variant(std::numeric_limits<double>::quiet_NaN()),
      Variant(std::numeric_limits<double>::infinity()),
      Variant(""),
      Variant("abc"),
      Variant("12abc"),
      Variant("1,5"),
      Variant("0x10"),
      Variant("inf"),
      Variant("3000000000"),
  };
  for (const Variant& v : cases) {
    EXPECT_THROW(v.ToInt32(), EConvertError) << v.ToText();
  }
  // An object never turns into a number.
  EXPECT_THROW(Variant(AutomationObjectPtr(std::make_shared<Dummy>())).ToInt32(), EConvertError);
}

struct BoolCase {
  Variant value;
  bool expected;
};

TEST_F(VariantTest, ToBool) {
  // Any nonzero number is true. Strings may be "true" or "false" in any case and with spaces
  // around them, or a number. A date counts by its day number, so day zero is false.
  const std::vector<BoolCase> cases = {
      {Variant(), false},
      {Variant(true), true},
      {Variant(false), false},
      {Variant(0), false},
      {Variant(-1), true},
      {Variant(2), true},
      {Variant(0.0), false},
      {Variant(0.5), true},
      {Variant("True"), true},
      {Variant("false"), false},
      {Variant(" TRUE "), true},
      {Variant("0"), false},
      {Variant("-1"), true},
      {Variant(Date(1899, 12, 30)), false},
      {Variant(Date(2000, 1, 1)), true},
  };
  for (const BoolCase& c : cases) {
    EXPECT_EQ(c.value.ToBool(), c.expected) << c.value.ToText();
  }
  // A string that is neither word nor number throws, and the empty string is no exception to that.
  EXPECT_THROW(Variant("ja").ToBool(), EConvertError);
  EXPECT_THROW(Variant("").ToBool(), EConvertError);
}

TEST_F(VariantTest, ToDouble) {
  EXPECT_EQ(Variant().ToDouble(), 0.0);
  EXPECT_EQ(Variant(true).ToDouble(), -1.0);
  EXPECT_EQ(Variant(7).ToDouble(), 7.0);
  EXPECT_EQ(Variant("  -1.25e2 ").ToDouble(), -125.0);
  EXPECT_EQ(Variant(".5").ToDouble(), 0.5);
  // A quarter day into the day before day zero is stored as -1.25 and not -0.75: the whole part
  // names the day and the fraction runs forward from its start.
  EXPECT_EQ(Variant(Date(1899, 12, 29, 6)).ToDouble(), -1.25);
  // "True" is refused here even though Variant(true) gives -1; nan, infinity and any value that
  // overflows a double (1e999) are refused too.
  for (const char* junk : {"", "-", "1,5", "1.5x", "nan", "infinity", "1e999", "- 1", "True"}) {
    EXPECT_THROW(Variant(junk).ToDouble(), EConvertError) << junk;
  }
}

// Numbers count days from the epoch, so the empty Variant gives day zero. Strings are accepted as
// "yyyy-mm-dd" with an optional " hh:mm:ss", or as "d.m.yyyy" with an optional " h:mm". Impossible
// days, hour 25, an hour with no minutes, a "T" separator and trailing words are all refused, and
// so is a day count as large as 1e7.
TEST_F(VariantTest, ToDate) {
  EXPECT_EQ(Variant(Date(2013, 4, 1, 10)).ToDate(), Date(2013, 4, 1, 10));
  EXPECT_EQ(Variant().ToDate(), Date(1899, 12, 30));
  EXPECT_EQ(Variant(41334).ToDate(), Date(2013, 3, 1));
  EXPECT_EQ(Variant(-1.25).ToDate(), Date(1899, 12, 29, 6));
  EXPECT_EQ(Variant("2013-03-01 19:05:09").ToDate(), Date(2013, 3, 1, 19, 5, 9));
  EXPECT_EQ(Variant("2013-03-01").ToDate(), Date(2013, 3, 1));
  EXPECT_EQ(Variant("01.03.2013 7:05").ToDate(), Date(2013, 3, 1, 7, 5));
  EXPECT_EQ(Variant("1.3.2013").ToDate(), Date(2013, 3, 1));
  for (const char* junk : {"", "morgen", "2013-02-30", "31.04.2013", "01.03.2013 25:00",
                           "2013-03-01 10", "2013-03-01T10:00:00", "01.03.2013 7:05 Uhr"}) {
    EXPECT_THROW(Variant(junk).ToDate(), EConvertError) << junk;
  }
  EXPECT_THROW(Variant(1e7).ToDate(), EConvertError);
}

// A Variant holding an object returns that same pointer, and every other conversion of it throws
// EConvertError. ToObject on a non-object, or on an object Variant with a null pointer, throws
// EOleException instead.
TEST_F(VariantTest, ObjectsConvertOnlyToObjects) {
  const auto object = std::make_shared<Dummy>();
  const Variant v{AutomationObjectPtr(object)};
  EXPECT_EQ(v.ToObject(), object);
  EXPECT_THROW(v.ToText(), EConvertError);
  EXPECT_THROW(v.ToBool(), EConvertError);
  EXPECT_THROW(v.ToDate(), EConvertError);
  EXPECT_THROW(Variant("x").ToObject(), EOleException);
  EXPECT_THROW(Variant().ToObject(), EOleException);
  EXPECT_THROW(Variant(AutomationObjectPtr()).ToObject(), EOleException);
}

// Strings compare case-sensitively. 2 and 2.0 are equal, but a number never equals a string, true
// never equals -1, and empty never equals "". Objects are equal only when they are the same
// instance.
TEST_F(VariantTest, Equality) {
  const auto object = std::make_shared<Dummy>();
  EXPECT_EQ(Variant("E1"), Variant("E1"));
  EXPECT_NE(Variant("E1"), Variant("e1"));
  EXPECT_EQ(Variant(2), Variant(2.0));
  EXPECT_NE(Variant(2), Variant("2"));
  EXPECT_NE(Variant(true), Variant(-1));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_NE(Variant(), Variant(""));
  EXPECT_EQ(Variant(Date(2000, 1, 1)), Variant(Date(2000, 1, 1)));
  EXPECT_EQ(Variant(AutomationObjectPtr(object)), Variant(AutomationObjectPtr(object)));
  EXPECT_NE(Variant(AutomationObjectPtr(object)),
            Variant(AutomationObjectPtr(std::make_shared<Dummy>())));
}

}  // namespace
}  // namespace ravlen
