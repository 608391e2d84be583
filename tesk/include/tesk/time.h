#pragma once

// Time instants as scripts and hosts exchange them: seconds and nanoseconds
// since 1970-01-01 UTC, the zone they are shown in, and optionally the
// monotonic clock reading of a time read from the clock during this run.

#include <cstdint>
#include <optional>
#include <string>

namespace tesk {

struct Time {
  int64_t unixSeconds = 0;
  int32_t nanos = 0;          // 0 .. 999'999'999
  int32_t offsetSeconds = 0;  // east of UTC
  std::string zone = "UTC";   // abbreviation
  std::optional<int64_t> monotonicNanos;

  // January 1 of year 1, 00:00:00 UTC.
  static constexpr int64_t kZeroUnix = -62135596800;
  static Time zeroTime() { return Time{kZeroUnix, 0, 0, "UTC", std::nullopt}; }
  [[nodiscard]] bool isZero() const { return unixSeconds == kZeroUnix && nanos == 0; }
  // The current instant in UTC with nanoseconds, no monotonic reading.
  static Time now();
};

// Both forms cover every second count: years past 9999 are written with
// all their digits (33658-09-27), years before 0000 with a minus sign and
// at least four digits (-0001-12-31).
//
// 2006-01-02T15:04:05Z or 2006-01-02T15:04:05+07:00 (no fraction).
[[nodiscard]] std::string formatRfc3339(const Time& t);
// 2006-01-02 15:04:05.999999999 -0700 MST, with " m=+1.000000000" when the
// time carries a monotonic reading.
[[nodiscard]] std::string formatLong(const Time& t);

}  // namespace tesk
