#include "tesk/time.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace tesk {
namespace {

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Division rounding down, for positive divisors; neither overflows.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
int64_t floorMod(int64_t a, int64_t b) { return a % b < 0 ? a % b + b : a % b; }

// The proleptic Gregorian date of a day count from 1970-01-01, for every
// day a 64-bit second count can reach (years up to about ±292 billion):
// the calendar repeats every 400 years (146097 days), so the era is found
// with a floor division and only the day within it is worked out.
Civil civilFromDays(int64_t days) {
  int64_t z = days + 719468;  // days since 0000-03-01
  int64_t era = floorDiv(z, 146097);
  int64_t doe = z - era * 146097;                                       // [0, 146096]
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365], from March 1
  int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11], March = 0
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return Civil{year, month, day, 0, 0, 0};
}

Civil civil(int64_t unixSeconds, int32_t offset) {
  // Days and seconds are split before the offset is added, so the extreme
  // second counts do not overflow.
  int64_t days = floorDiv(unixSeconds, 86400);
  int64_t secs = floorMod(unixSeconds, 86400) + offset;
  days += floorDiv(secs, 86400);
  secs = floorMod(secs, 86400);
  Civil c = civilFromDays(days);
  c.hour = static_cast<unsigned>(secs / 3600);
  c.minute = static_cast<unsigned>(secs % 3600 / 60);
  c.second = static_cast<unsigned>(secs % 60);
  return c;
}

// Years 0 to 9999 take four digits as usual. Later years are written with
// all their digits, and years before year 0 with a minus sign and at least
// four digits (-0001 is the year before 0000).
std::string datePart(const Civil& c, char sep) {
  std::string year = c.year < 0 ? fmt::format("-{:04d}", -c.year) : fmt::format("{:04d}", c.year);
  return fmt::format("{}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}", year, c.month, c.day, sep, c.hour, c.minute,
                     c.second);
}

}  // namespace

Time Time::now() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  int64_t s = ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000);
  return Time{s, static_cast<int32_t>(ns - s * 1'000'000'000), 0, "UTC", std::nullopt};
}

std::string formatRfc3339(const Time& t) {
  std::string out = datePart(civil(t.unixSeconds, t.offsetSeconds), 'T');
  if (t.offsetSeconds == 0) {
    out += 'Z';
  } else {
    int off = std::abs(t.offsetSeconds) / 60;
    out += fmt::format("{}{:02d}:{:02d}", t.offsetSeconds < 0 ? '-' : '+', off / 60, off % 60);
  }
  return out;
}

std::string formatLong(const Time& t) {
  std::string out = datePart(civil(t.unixSeconds, t.offsetSeconds), ' ');
  if (t.nanos != 0) {
    std::string frac = fmt::format("{:09d}", t.nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  int off = std::abs(t.offsetSeconds) / 60;
  out += fmt::format(" {}{:02d}{:02d} {}", t.offsetSeconds < 0 ? '-' : '+', off / 60, off % 60, t.zone);
  if (t.monotonicNanos) {
    int64_t m = *t.monotonicNanos;
    uint64_t a = m < 0 ? static_cast<uint64_t>(-(m + 1)) + 1 : static_cast<uint64_t>(m);
    out += fmt::format(" m={}{}.{:09d}", m < 0 ? '-' : '+', a / 1'000'000'000, a % 1'000'000'000);
  }
  return out;
}

}  // namespace tesk
