// The time forms beyond what the differential test draws: the magnitude
// rule at its edges, the messages, and the local time's shape.

#include "transforms/unix_time.h"

#include <gtest/gtest.h>

#include <regex>

namespace transforms {
namespace {

TEST(UnixTimeTest, UnitFollowsMagnitude) {
  struct Case {
    const char* number;
    const char* date;
  };
  const Case cases[] = {
      {"99999999999", "5138-11-16T09:46:39Z"},   // the largest count of seconds
      {"100000000000", "1973-03-03T09:46:40Z"},  // from here on milliseconds
      {"99999999999999", "5138-11-16T09:46:39.999Z"},
      {"100000000000000", "1973-03-03T09:46:40Z"},     // microseconds
      {"100000000000000000", "1973-03-03T09:46:40Z"},  // nanoseconds
      {"1234567890.000000001", "2009-02-13T23:31:30.000000001Z"},
      {"1234567890.0000000019", "2009-02-13T23:31:30.000000001Z"},  // past the nanosecond: dropped
      {"1234567890.100", "2009-02-13T23:31:30.1Z"},
      {"-0.5", "1969-12-31T23:59:59.5Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(unixToRfc3339(c.number), c.date) << c.number;
}

TEST(UnixTimeTest, FailuresQuoteTheText) {
  EXPECT_EQ(unixToRfc3339(" 12ab ").error().message, "not a number of seconds since 1970: \"12ab\"");
  EXPECT_EQ(dateToUnix("2009-02-30").error().message, "not a date of the calendar: \"2009-02-30\"");
  EXPECT_EQ(dateToUnix("yesterday").error().message, "not a date: \"yesterday\"");
  EXPECT_EQ(unixToRfc3339("-99999999999").error().message,
            "the time is out of range (the years 1 to 9999): -99999999999");
}

TEST(UnixTimeTest, OffsetsAndFractions) {
  EXPECT_EQ(formatRfc3339(Instant{1234567890, 0}, 3600 + 1800), "2009-02-14T01:01:30+01:30");
  EXPECT_EQ(formatRfc3339(Instant{1234567890, 0}, -3600 * 5), "2009-02-13T18:31:30-05:00");
  EXPECT_EQ(formatUnixSeconds(Instant{-2, 250'000'000}), "-1.75");
  EXPECT_EQ(formatUnixSeconds(Instant{0, 0}), "0");
}

TEST(UnixTimeTest, CurrentLocalTimeCarriesItsOffset) {
  const auto now = currentLocalTime();
  ASSERT_TRUE(now.has_value());
  EXPECT_TRUE(std::regex_match(*now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << *now;
  // It reads back as the same moment.
  const auto back = parseDate(*now);
  ASSERT_TRUE(back.has_value());
  EXPECT_LE(std::abs(back->seconds - static_cast<std::int64_t>(std::time(nullptr))), 5);
}

}  // namespace
}  // namespace transforms
