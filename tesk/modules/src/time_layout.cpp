// time:parse with a layout, time:format and time:add: times written and
// read in strftime layouts, in any zone of the system's time-zone database.
// The calendar and zone arithmetic is Howard Hinnant's date library, which
// reads the operating system's zoneinfo files; its failures (an unknown
// zone, a database it cannot read) are caught here and become errors.

#include "time_layout.h"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <sstream>

#include "common.h"
#include "text/quoting.h"

namespace tesk::modules {
namespace {

using Seconds = std::chrono::seconds;
using SysNanos = date::sys_time<std::chrono::nanoseconds>;

// Years 1 to 9999, where layouts are meaningful and the arithmetic below
// cannot overflow.
constexpr int64_t kFirstSecond = -62135596800;
constexpr int64_t kLastSecond = 253402300799;

std::string quotedForMessage(std::string_view s) { return text::quoted(s, text::QuoteStyle::Message); }

Result<Time> bindTime(CallArgs& args) {
  HostValue h;
  if (auto r = args.bind(&h); !r) return std::unexpected(r.error());
  const Time* t = h.get<Time>();
  if (!t) return fail("expected a time value");
  return *t;
}

// GCC 12 sees the seconds that date::parse reads into a local of its own
// as maybe uninitialized where the parse is inlined; the library sets it
// before every use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Result<HostValue> parseWithLayout(const std::string& text, const std::string& layout) {
  std::istringstream in(text);
  date::local_time<std::chrono::nanoseconds> local{};
  std::string abbrev;
  std::chrono::minutes offset{0};
  in >> date::parse(layout, local, abbrev, offset);
  if (in.fail()) {
    return fail(fmt::format("time:parse: {} does not match the layout {}", quotedForMessage(text),
                            quotedForMessage(layout)));
  }
  // What follows the layout must be nothing but blanks.
  in >> std::ws;
  if (!in.eof()) {
    return fail(fmt::format("time:parse: {} has more than the layout {} reads", quotedForMessage(text),
                            quotedForMessage(layout)));
  }
  const auto utc = local.time_since_epoch() - offset;
  const auto secs = std::chrono::floor<Seconds>(utc);
  Time t;
  t.unixSeconds = secs.count();
  t.nanos = static_cast<int32_t>((utc - secs).count());
  t.offsetSeconds = static_cast<int32_t>(std::chrono::duration_cast<Seconds>(offset).count());
  // A time read with an offset but no zone name is named by its offset,
  // as %Z then writes it.
  if (!abbrev.empty()) {
    t.zone = abbrev;
  } else if (t.offsetSeconds == 0) {
    t.zone = "UTC";
  } else {
    const int32_t minutes = std::abs(t.offsetSeconds) / 60;
    t.zone = fmt::format("{}{:02}{:02}", t.offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return t;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<std::string> formatTime(const Time& t, const std::string& layout, const std::string* zoneName) {
  if (t.unixSeconds < kFirstSecond || t.unixSeconds > kLastSecond) {
    return fail("time:format: the time is outside the years 1 to 9999");
  }
  const SysNanos instant{Seconds(t.unixSeconds) + std::chrono::nanoseconds(t.nanos)};
  std::ostringstream out;
  if (zoneName != nullptr) {
    const date::time_zone* zone = nullptr;
    try {
      zone = date::locate_zone(*zoneName);
    } catch (const std::exception&) {
      return fail(fmt::format("time:format: unknown time zone {}", quotedForMessage(*zoneName)));
    }
    const auto info = zone->get_info(date::floor<Seconds>(instant));
    const auto local = date::local_time<std::chrono::nanoseconds>(instant.time_since_epoch() + info.offset);
    const Seconds offset = info.offset;
    date::to_stream(out, layout.c_str(), local, &info.abbrev, &offset);
  } else {
    // The zone the time was made in: UTC, or the offset it was read with.
    const Seconds offset(t.offsetSeconds);
    const auto local = date::local_time<std::chrono::nanoseconds>(instant.time_since_epoch() + offset);
    date::to_stream(out, layout.c_str(), local, &t.zone, &offset);
  }
  if (out.fail())
    return fail(fmt::format("time:format: cannot write the layout {}", quotedForMessage(layout)));
  std::string s = std::move(out).str();
  if (s.size() > kMaxValueBytes) return fail(textLimitError());
  return s;
}

}  // namespace

void addLayoutCommands(Module& m) {
  m["format"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    auto t = bindTime(args);
    if (!t) return std::unexpected(t.error());
    std::string layout;
    if (auto r = args.bind(&layout); !r) return std::unexpected(r.error());
    std::string zone;
    bool hasZone = false;
    if (args.hasSwitch("zone")) {
      if (auto r = args.bindSwitch("zone", &zone); !r) return std::unexpected(r.error());
      hasZone = !zone.empty();
    }
    auto s = formatTime(*t, layout, hasZone ? &zone : nullptr);
    if (!s) return std::unexpected(s.error());
    return std::move(*s);
  };
  m["add"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    auto t = bindTime(args);
    if (!t) return std::unexpected(t.error());
    int64_t secs = 0;
    if (auto r = args.bind(&secs); !r) return std::unexpected(r.error());
    if ((secs > 0 && t->unixSeconds > kLastSecond - secs) ||
        (secs < 0 && t->unixSeconds < kFirstSecond - secs)) {
      return fail("time:add: the result is outside the years 1 to 9999");
    }
    Time out = *t;
    out.unixSeconds += secs;
    out.monotonicNanos.reset();
    return out;
  };
}

Result<HostValue> parseTimeWithLayout(const std::string& text, const std::string& layout) {
  return parseWithLayout(text, layout);
}

}  // namespace tesk::modules
