/*
 * Passes JSON text through parse and writeIndented and compares the exact output, so reader and
 * writer are pinned together; the number and time formatters are called directly. roundTrip folds
 * both kinds of failure into the string it returns, so one comparison covers results and error
 * messages. The writer's refusals need Value trees built by hand, since JSON text has no spelling
 * for NaN, infinity or a non-string key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/number_format.h"
#include "json/parse.h"
#include "json/write.h"

namespace processors::json {
namespace {

std::string roundTrip(std::string_view text) {
  auto value = parse(text);
  if (!value) return "<read error: " + value.error().message + ">";
  auto out = writeIndented(*value);
  return out ? *out : "<write error: " + out.error().message + ">";
}

TEST(Tree, RepeatedKeyKeepsLastValueAndKeysAreSorted) {
  EXPECT_EQ(roundTrip(R"({"b":1,"a":2,"b":3})"), "{\n  \"a\": 2,\n  \"b\": 3\n}");
  std::string many = "{";
  // Each of k0 to k9 comes twice, with i and later with i + 10, so k3 holds 3 and then 13. The z
  // member takes up the trailing comma.
  for (int i = 0; i < 20; ++i) many += "\"k" + std::to_string(i % 10) + "\":" + std::to_string(i) + ",";
  many += "\"z\":0}";
  // The expected position is the length of all that must precede k3: k0, k1 and k2, sorted, once
  // each, with their later values.
  EXPECT_EQ(roundTrip(many).find("\"k3\": 13"),
            std::string("{\n  \"k0\": 10,\n  \"k1\": 11,\n  \"k2\": 12,\n  ").size());
}

TEST(Tree, StringsAreDecodedAndReescaped) {
  EXPECT_EQ(roundTrip(R"("a\u003cb \/ \"q\" \ud83d\ude00 \ud800 x")"),
            "\"a\\u003cb / \\\"q\\\" \xf0\x9f\x98\x80 \xef\xbf\xbd x\"");
  // DEL is written as it is, and a raw literal cannot spell it, hence the second literal.
  EXPECT_EQ(roundTrip("\"<>&\xe2\x80\xa8\xe2\x80\xa9\\b\\f\x7f\""), R"("\u003c\u003e\u0026\u2028\u2029\b\f)"
                                                                    "\x7f\"");
  EXPECT_EQ(roundTrip(R"("\u0001\t\r\n")"), R"("\u0001\t\r\n")");
  // Invalid UTF-8 becomes U+FFFD, one per bad byte.
  EXPECT_EQ(roundTrip("\"a\xff\xe2\x82z\""), "\"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz\"");
}

TEST(Tree, NumbersAreDoubles) {
  EXPECT_EQ(
      roundTrip("[1.0, 100, 1e21, 1e-7, 0.000001, 123456789012345678901, -0, 1.5e300]"),
      "[\n  1,\n  100,\n  1e+21,\n  1e-7,\n  0.000001,\n  123456789012345680000,\n  -0,\n  1.5e+300\n]");
  EXPECT_EQ(roundTrip("1e400"), "<read error: json: cannot read number 1e400: out of the range of a double>");
  EXPECT_EQ(roundTrip("1e-400"), "0");
  // A syntax error anywhere wins over a number out of range.
  EXPECT_EQ(roundTrip("[1e400 x]"), "<read error: invalid character 'x' after array element>");
}

TEST(NumberFormat, ShortestG) {
  struct Case {
    double value;
    std::string_view text;
  };
  // The exponent form starts at 1e6 and below 0.0001, with at least two exponent digits: 123456
  // stays plain, 1234567 becomes 1.234567e+06.
  for (const Case& c : {Case{1e6, "1e+06"}, Case{1234567, "1.234567e+06"}, Case{0.00001, "1e-05"},
                        Case{123456, "123456"}, Case{0.0001, "0.0001"}, Case{0, "0"}, Case{-2.5, "-2.5"},
                        Case{1e100, "1e+100"}, Case{0.1, "0.1"}, Case{5e-324, "5e-324"}}) {
    std::string out;
    appendShortestG(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
  }
}

TEST(Tree, DepthIsLimited) {
  const std::string ok = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(parse(ok));
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  EXPECT_EQ(roundTrip(deep), "<read error: invalid character '[' exceeded max depth>");
}

TEST(Writer, RefusesWhatJsonCannotHold) {
  EXPECT_EQ(writeIndented(Value(std::nan(""))).error().message, "json: unsupported value: NaN");
  EXPECT_EQ(writeIndented(Value(-std::numeric_limits<double>::infinity())).error().message,
            "json: unsupported value: -Inf");
  // The map sits inside two lists, so the refusal has to travel up from a nested value.
  Map map;
  map.nonStringKey = true;
  map.members.emplace_back("1", Value(true));
  EXPECT_FALSE(writeIndented(Value(List{Value(std::move(map))})));
}

TEST(Writer, TimesInRfc3339) {
  struct Case {
    Time time;
    std::string_view text;
  };
  // The fields are seconds, nanoseconds and the offset in seconds. 1008366743 is 21:52:23 UTC,
  // shown as 16:52:23 at -05:00; nanoseconds count forward even from a negative second.
  for (const Case& c : {Case{{1008288000, 0, 0}, "2001-12-14T00:00:00Z"},
                        Case{{1008366743, 100000000, -5 * 3600}, "2001-12-14T16:52:23.1-05:00"},
                        Case{{-1, 5, 0}, "1969-12-31T23:59:59.000000005Z"},
                        Case{{0, 0, 5 * 3600 + 30 * 60}, "1970-01-01T05:30:00+05:30"}}) {
    std::string out;
    appendRfc3339(out, c.time);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace processors::json
