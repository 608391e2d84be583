// time: time values, the clock and waiting.

#include <algorithm>
#include <chrono>

#include "tesk/modules/modules.h"
#include "time_layout.h"
#include "transforms/unix_time.h"

namespace tesk::modules {
namespace {

// Far beyond any useful wait, and well inside what a nanosecond count holds.
constexpr int64_t kMaxSleepSeconds = int64_t{100} * 365 * 24 * 3600;

}  // namespace

Module timeModule() {
  Module m;
  m["from-unix"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    int64_t secs = 0;
    if (auto r = args.bind(&secs); !r) return std::unexpected(r.error());
    return Time{secs, 0, 0, "UTC", std::nullopt};
  };
  m["to-unix"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    HostValue h;
    if (auto r = args.bind(&h); !r) return std::unexpected(r.error());
    const Time* t = h.get<Time>();
    if (!t) return fail("expected a time value");
    // Nanoseconds are never negative, so the seconds are already the floor.
    return t->unixSeconds;
  };
  m["parse"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string text;
    if (auto r = args.bind(&text); !r) return std::unexpected(r.error());
    if (args.nargs() > 0) {
      std::string layout;
      if (auto r = args.bind(&layout); !r) return std::unexpected(r.error());
      return parseTimeWithLayout(text, layout);
    }
    // The forms of "Time: Date to Unix", read by the same engine.
    auto instant = transforms::parseDate(text);
    if (!instant) return fail("time:parse: " + instant.error().message);
    return Time{instant->seconds, static_cast<int32_t>(instant->nanos), 0, "UTC", std::nullopt};
  };
  addLayoutCommands(m);
  m["now"] = [](const Context&, CallArgs&) -> Result<HostValue> { return Time::now(); };
  m["sleep"] = [](const Context& ctx, CallArgs& args) -> Result<HostValue> {
    int64_t secs = 0;
    if (auto r = args.bind(&secs); !r) return std::unexpected(r.error());
    if (secs <= 0) return HostValue();
    auto slept = ctx.sleepFor(std::chrono::seconds(std::min(secs, kMaxSleepSeconds)));
    if (!slept) return std::unexpected(slept.error());
    return HostValue();
  };
  return m;
}

}  // namespace tesk::modules
