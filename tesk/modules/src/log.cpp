// log: messages for the host's log.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdio>
#include <ctime>

#include "tesk/modules/modules.h"

namespace tesk::modules {

LogMessageHandler defaultLogHandler() {
  return [](const std::string& message) -> Result<void> {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills a caller-owned struct; std::localtime would share one static buffer between threads.
    localtime_r(&now, &local);
    std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} {}", local, message);
    // A message that already ends in a newline gets no second one; an empty one still yields a
    // timestamped line.
    if (!line.ends_with('\n')) line += '\n';
    // One write per line, so lines from several threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return {};
  };
}

Module logModule(LogMessageHandler handler) {
  if (!handler) handler = defaultLogHandler();
  // The handler is captured by value because the command outlives this call.
  return Module{{"puts", [handler](const Context&, CallArgs& args) -> Result<HostValue> {
                   std::string text;
                   // Arguments join without a separator, so a and 1 reach the handler once, as a1;
                   // no arguments give it an empty text.
                   while (args.nargs() > 0) {
                     Value v;
                     if (auto r = args.bind(&v); !r) return std::unexpected(r.error());
                     v.appendStr(text);
                   }
                   if (auto r = handler(text); !r) return std::unexpected(r.error());
                   return HostValue();
                 }}};
}

}  // namespace tesk::modules
