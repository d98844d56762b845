// The text helpers of the server client: member lookup, JSON escaping, the upload's date text and
// the cookie rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zelmo/client/cookie_store.h"
#include "zelmo/client/zelmo20_rpc.h"
#include "zelmo/date_text.h"
#include "zelmo/json_text.h"

namespace ravlen {
namespace {

struct TLookupCase {
  std::string json, key, expected;
};

TEST(GetJsonValue, GivesTheRawMemberTextOrTheKey) {
  const std::string kMixed = R"({"a":{"b":1},"c":[1,2],"d":"x"})";
  const std::vector<TLookupCase> cases = {
      // What the server's answers rely on.
      TLookupCase{R"({"success":true,"welcomeMessage":"hi"})", "success", "true"},
      TLookupCase{R"({"success":true,"welcomeMessage":"hi"})", "welcomeMessage", "hi"},
      TLookupCase{R"({"success":true,"welcomeMessage":"hi"})", "account", "account"},
      TLookupCase{kMixed, "a", R"({"b":1})"}, TLookupCase{kMixed, "c", "[1,2]"},
      TLookupCase{kMixed, "d", "x"},
      // Only the outermost object counts.
      TLookupCase{kMixed, "b", "b"}, TLookupCase{R"({"a":[{"b":1}],"c":2})", "b", "b"},
      // Escapes stay as they are; only the value's own quotes go.
      TLookupCase{R"({"s":"say \"hi\""})", "s", R"(say \"hi\")"},
      TLookupCase{R"({"p":"a\/b\u00fc\n"})", "p", R"(a\/b\u00fc\n)"},
      TLookupCase{R"({"e":""})", "e", ""}, TLookupCase{R"({"n":"Müller"})", "n", "Müller"},
      TLookupCase{R"({"a\"b":1})", R"(a\"b)", "1"},
      // Other values as written.
      TLookupCase{R"({"n":-12.5e+3,"t":false,"z":null})", "n", "-12.5e+3"},
      TLookupCase{R"({"n":-12.5e+3,"t":false,"z":null})", "t", "false"},
      TLookupCase{R"({"n":-12.5e+3,"t":false,"z":null})", "z", "null"},
      TLookupCase{R"({"result":"result","id":999})", "result", "result"},
      // Keys are compared byte for byte; the first of duplicate members wins.
      TLookupCase{R"({"Result":1})", "result", "result"}, TLookupCase{R"({"a":1,"a":2})", "a", "1"},
      // Brackets and braces inside strings are text.
      TLookupCase{R"({"a":"}{][","b":2})", "b", "2"},
      // Mended: an array as the last member.
      TLookupCase{R"({"d":"x","c":[1,2]})", "c", "[1,2]"},
      TLookupCase{R"({"d":"x","c":[]})", "c", "[]"},
      // Mended: whitespace outside strings, before and after the object too.
      TLookupCase{R"({"a":1, "b":2})", "b", "2"},
      TLookupCase{" \r\n\t{\"result\":1}", "result", "1"},
      TLookupCase{"{\"result\":1}\n", "result", "1"},
      TLookupCase{"{\"result\":1}\r\n", "result", "1"},
      TLookupCase{"{\"result\":1,\"id\":999}\n", "result", "1"},
      TLookupCase{R"({ "a" : "x" , "b" : [ 1 , 2 ] , "c" : { "d" : 3 } })", "a", "x"},
      TLookupCase{R"({ "a" : "x" , "b" : [ 1 , 2 ] , "c" : { "d" : 3 } })", "b", "[ 1 , 2 ]"},
      TLookupCase{R"({ "a" : "x" , "b" : [ 1 , 2 ] , "c" : { "d" : 3 } })", "c", "{ \"d\" : 3 }"},
      // Mended: a string ending in an escaped backslash closes.
      TLookupCase{R"({"p":"C:\\","q":2})", "q", "2"},
      TLookupCase{R"({"p":"C:\\","q":2})", "p", R"(C:\\)"},
      TLookupCase{R"({"p":"\\\"","q":2})", "q", "2"},
      // Too short, empty, or no object at all.
      TLookupCase{"", "a", "a"}, TLookupCase{"{}", "a", "a"}, TLookupCase{"{ }", "a", "a"},
      TLookupCase{"{", "a", "a"}, TLookupCase{"}", "a", "a"}, TLookupCase{R"(["a",1])", "a", "a"},
      TLookupCase{R"("a")", "a", "a"},
      TLookupCase{"<html><body>500</body></html>", "result", "result"},
      // Malformed text gives the key, whatever part of it is broken. Mended: a stray closing
      // bracket or brace no longer hides what follows; the text is refused as a whole.
      TLookupCase{R"({"a":1]})", "a", "a"}, TLookupCase{R"({"x":1},"a":2})", "a", "a"},
      TLookupCase{R"({"a":[1,2},"b":1})", "b", "b"}, TLookupCase{R"({"a":{"b":1]})", "a", "a"},
      TLookupCase{R"({"a":})", "a", "a"}, TLookupCase{R"({"a":1,})", "a", "a"},
      TLookupCase{R"({"a":1)", "a", "a"}, TLookupCase{R"({"a":"x)", "a", "a"},
      TLookupCase{R"({"a":"x\)", "a", "a"}, TLookupCase{R"({"a")", "a", "a"},
      TLookupCase{R"({"a" 1})", "a", "a"}, TLookupCase{R"({a:1})", "a", "a"},
      TLookupCase{R"({"a":1}x)", "a", "a"}, TLookupCase{R"({"a":1}{"b":2})", "a", "a"},
      TLookupCase{R"({"a":tru})", "a", "a"}, TLookupCase{R"({"a":01})", "a", "a"},
      TLookupCase{R"({"a":1.})", "a", "a"}, TLookupCase{R"({"a":-})", "a", "a"},
      TLookupCase{R"({"a":1e})", "a", "a"}, TLookupCase{R"({"a":"\x"})", "a", "a"},
      TLookupCase{R"({"a":"\u12"})", "a", "a"}, TLookupCase{"{\"a\":\"tab\there\"}", "a", "a"},
      TLookupCase{std::string("{\"a\":1\0}", 8), "a", "a"},
      TLookupCase{R"({"a":[1,,2]})", "a", "a"}, TLookupCase{R"({"a":[1 2]})", "a", "a"},
      TLookupCase{R"({,"a":1})", "a", "a"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TZ20Rpc::GetJsonValue(c.json, c.key), c.expected)
        << testing::PrintToString(c.json) << " / " << c.key;
  }
}

TEST(GetJsonValue, EveryCutOfAValidAnswerGivesTheKey) {
  const std::string answer =
      R"({"result":{"s":"C:\\ \"q\" \u00fc","list":[1,{"x":[]}],"n":-0.5e-2},"id":999})";
  ASSERT_NE(TZ20Rpc::GetJsonValue(answer, "result"), "result");
  // Each cut copied into a buffer of its own size, so the sanitizer sees any read past the end.
  for (size_t n = 0; n < answer.size(); ++n) {
    const std::vector<char> cut(answer.begin(), answer.begin() + static_cast<long>(n));
    EXPECT_EQ(TZ20Rpc::GetJsonValue(std::string_view(cut.data(), cut.size()), "result"), "result")
        << "cut at " << n;
  }
}

TEST(GetJsonValue, DeepNestingNeitherCrashesNorHidesLaterMembers) {
  const size_t depth = 200000;
  const std::string deep = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') +
                           ",\"b\":{\"c\":" + std::string(depth, '[') + "}";
  EXPECT_EQ(TZ20Rpc::GetJsonValue(deep, "b"), "b");
  const std::string balanced =
      "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"b\":2}";
  EXPECT_EQ(TZ20Rpc::GetJsonValue(balanced, "b"), "2");
}

struct TEscapeCase {
  std::string text, expected;
};

TEST(JsonEscape, EscapesQuotesBackslashesAndControlBytesOnly) {
  const std::vector<TEscapeCase> cases = {
      {"", ""},
      {"plain", "plain"},
      {"a\"b", R"(a\"b)"},
      {"C:\\dir", R"(C:\\dir)"},
      {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {std::string("\x01\x1f\0", 3), R"(\u0001\u001f\u0000)"},
      {"/ \x7f", "/ \x7f"},
      {"Grüße €", "Grüße €"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JsonEscape(c.text), c.expected) << c.text;
}

TEST(JsonEscape, EscapedTextReadsBackAsOneStringMember) {
  const std::string nasty = "p\"w\\\",\"x\":\"\n}";
  const std::string json = "{\"k\":\"" + JsonEscape(nasty) + "\",\"z\":1}";
  EXPECT_EQ(TZ20Rpc::GetJsonValue(json, "z"), "1");
  EXPECT_EQ(TZ20Rpc::GetJsonValue(json, "x"), "x");
}

struct TDateCase {
  std::string text;
  std::optional<std::int64_t> seconds;
};

TEST(SecondsSince1970, ReadsTheUploadTimeAsWallClockSeconds) {
  const std::vector<TDateCase> cases = {
      {"1970-01-01 00:00:00", 0},
      {"1970-01-02 00:00:00", 86400},
      {"2013-03-30 12:00:00", 1364644800},
      {"1969-12-31 23:59:59", -1},
      {"2012-02-29 23:59:59", 1330559999},
      {"2013-03-30 12:00:00.750 CET", 1364644800},
      {"2013-02-29 12:00:00", std::nullopt},
      {"2013-13-01 12:00:00", std::nullopt},
      {"2013-00-10 12:00:00", std::nullopt},
      {"2013-03-30 24:00:00", std::nullopt},
      {"2013-03-30 12:60:00", std::nullopt},
      {"2013-03-30 12:00:60", std::nullopt},
      {"2013-03-30T12:00:00", std::nullopt},
      {"2013-3-30 12:00:00", std::nullopt},
      {"2013-03-30 12:00", std::nullopt},
      {"-013-03-30 12:00:00", std::nullopt},
      {"time", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecondsSince1970(c.text), c.seconds) << c.text;
}

struct TCookieCase {
  std::vector<std::string> lines;
  std::string expected;
};

TEST(TCookieStore, KeepsNameValuePairsByTheSessionRules) {
  const std::vector<TCookieCase> cases = {
      {{}, ""},
      {{"Set-Cookie: sid=abc; Path=/; HttpOnly\r\n"}, "sid=abc"},
      {{"set-cookie:sid=abc", "SET-COOKIE: lang=de"}, "sid=abc; lang=de"},
      {{"Set-Cookie:   sid  =  abc  ; Secure"}, "sid=abc"},
      {{"Set-Cookie: a=x=y"}, "a=x=y"},
      {{"Set-Cookie: a="}, "a="},
      {{"Set-Cookie: flag"}, "flag="},
      // A later value replaces the earlier one in its place; names ignore letter case.
      {{"Set-Cookie: b=1", "Set-Cookie: a=2", "Set-Cookie: B=3"}, "b=3; a=2"},
      {{"Set-Cookie: a=1", "Set-Cookie: a="}, "a="},
      // Other header lines are not cookies.
      {{"HTTP/1.0 200 OK", "Set-Cookie2: a=1", "X-Set-Cookie: b=2", "Cookie: c=3"}, ""},
  };
  for (const auto& c : cases) {
    TCookieStore store;
    for (const auto& line : c.lines)
      store.TakeHeaderLine(line);
    EXPECT_EQ(store.HeaderValue(), c.expected) << testing::PrintToString(c.lines);
    EXPECT_EQ(store.Empty(), c.expected.empty());
  }
}

}  // namespace
}  // namespace ravlen
