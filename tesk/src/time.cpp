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

Civil civil(int64_t unixSeconds, int32_t offset) {
  using namespace std::chrono;
  int64_t local = unixSeconds + offset;
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<unsigned>(ymd.month()),
               static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(secs / 3600),
               static_cast<unsigned>(secs % 3600 / 60),
               static_cast<unsigned>(secs % 60)};
}

std::string datePart(const Civil& c, char sep) {
  return fmt::format("{:04d}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}", c.year, c.month, c.day, sep, c.hour,
                     c.minute, c.second);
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
