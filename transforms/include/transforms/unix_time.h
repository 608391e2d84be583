#pragma once

// Points in time as numbers since 1970 and as dates, both ways.
//
// A Unix number is an integer or decimal count since 1970-01-01T00:00:00Z,
// optionally signed, whose unit is chosen by its magnitude (the integer
// part, sign aside):
//   below 1e11             seconds       (up to the year 5138)
//   below 1e14             milliseconds
//   below 1e17             microseconds
//   from 1e17 on           nanoseconds
// Digits of a fraction past the nanosecond are dropped.
//
// The date forms read:
//   RFC 3339 / ISO 8601   2009-02-13, 2009-02-13T23:31:30, "T", "t" or a
//                         space between date and time, seconds and a
//                         fraction (after "." or ",") optional, then "Z",
//                         ±hh:mm, ±hhmm or ±hh; a date alone is midnight
//                         UTC, and so is a time without a zone read as UTC;
//   RFC 2822              Fri, 13 Feb 2009 23:31:30 +0000 (the day name
//                         optional; seconds optional; zones +hhmm, UT, UTC,
//                         GMT, Z and the US zones EST EDT CST CDT MST MDT
//                         PST PDT; two-digit years 69-99 are 19xx, 00-68
//                         are 20xx);
//   HTTP dates            Fri, 13 Feb 2009 23:31:30 GMT (as RFC 2822),
//                         Friday, 13-Feb-09 23:31:30 GMT (RFC 850), and
//                         Fri Feb 13 23:31:30 2009 (asctime, UTC).
// Dates run from the year 1 to 9999, as RFC 3339 writes them; a value out
// of that range fails, as does anything else, naming the bad text.
//
//   transforms::unixToRfc3339("1234567890123") == "2009-02-13T23:31:30.123Z"
//   transforms::dateToUnix("2009-02-13T23:31:30.5Z") == "1234567890.5"

#include <cstdint>
#include <ctime>
#include <expected>
#include <string>
#include <string_view>

#include "transforms/error.h"

namespace transforms {

struct Instant {
  std::int64_t seconds = 0;  // since 1970, rounded down
  std::uint32_t nanos = 0;   // 0 to 999,999,999 after seconds
};

std::expected<Instant, Error> parseUnixNumber(std::string_view text);
std::expected<Instant, Error> parseDate(std::string_view text);

// RFC 3339 in UTC ("Z"), with a fraction only when it is not zero, and
// then with no trailing zeros. Fails outside the years 1 to 9999.
std::expected<std::string, Error> formatRfc3339Utc(Instant instant);
// The same at a fixed offset from UTC, written ±hh:mm.
std::expected<std::string, Error> formatRfc3339(Instant instant, int offsetSeconds);
// Seconds since 1970, with a fraction only when it is not zero.
std::string formatUnixSeconds(Instant instant);

std::expected<std::string, Error> unixToRfc3339(std::string_view text);
std::expected<std::string, Error> dateToUnix(std::string_view text);

// The local time of the system clock, to the second, in RFC 3339 with the
// local offset: "2026-12-18T10:05:00+01:00".
std::expected<std::string, Error> currentLocalTime();

}  // namespace transforms
