// The "Time:" family, line by line, and "Generate: Current Time". The
// readers and writers are the transforms layer's (transforms/unix_time.h);
// a line that is empty or only white space stays as it is, any other line
// that does not read fails the run with its number.

#include "chunked_runs.h"
#include "line_wise.h"
#include "processors/processor.h"
#include "text/white_space.h"
#include "transforms/unix_time.h"

namespace processors {
namespace {

template <typename Convert>
std::unique_ptr<ChunkedRun> convertEachLine(Convert convert) {
  return lineWiseRun(
      [convert](std::string_view line, std::string& out) -> std::expected<void, transforms::Error> {
        if (!text::hasNonWhiteSpace(line)) {
          out.append(line);
          return {};
        }
        auto converted = convert(line);
        if (!converted) return std::unexpected(converted.error());
        out += *converted;
        return {};
      });
}

}  // namespace

TextProcessor timeUnixToDate() {
  return chunkedFilter(
      {.key = "time-unix-to-date",
       .label = "Time: Unix to Date",
       .description =
           "Turns each line's Unix time (seconds, ms, µs or ns by size) into an RFC 3339 UTC date.",
       .family = "Time",
       .section = "time-unix-to-date"},
      [] { return convertEachLine(transforms::unixToRfc3339); });
}

TextProcessor timeDateToUnix() {
  return chunkedFilter(
      {.key = "time-date-to-unix",
       .label = "Time: Date to Unix",
       .description =
           "Turns each line's date (RFC 3339, ISO 8601, RFC 2822 or HTTP) into seconds since 1970.",
       .family = "Time",
       .section = "time-date-to-unix"},
      [] { return convertEachLine(transforms::dateToUnix); });
}

TextProcessor currentTime() {
  return {
      .key = "generate-current-time",
      .label = "Generate: Current Time",
      .description = "Inserts the local date and time, with its offset from UTC, after the selection.",
      .family = "Generate",
      .section = "generate-current-time",
      .kind = TextFilter([](const Context&, std::string_view) -> std::expected<TextFilterResponse, Error> {
        auto now = transforms::currentLocalTime();
        if (!now) return fail(now.error().message);
        return TextFilterResponse{std::move(*now), true};
      }),
      .noCancelPollBecause = "it ignores its text and writes one date"};
}

}  // namespace processors
