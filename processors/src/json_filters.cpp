// "compact-json" and "format-json".
//
// compact-json accumulates lines until they hold one complete value, then
// writes that value compactly on one line. Re-scanning the pending text
// after every line would be quadratic, so one scanner runs over the lines
// as they come and the compacted bytes are written straight to the output;
// when the pending text turns out never to be a value, the output is cut
// back and the pending lines are copied as they were. A value may span
// every line of the text, so compact-json needs the whole text.
//
// format-json reads one value per line and each line alone, so its text
// may be cut after any line break (chunked.h).

#include <optional>
#include <string>

#include "cancel_poll.h"
#include "chunked_runs.h"
#include "json/format.h"
#include "json/scanner.h"
#include "processors/lines.h"
#include "processors/processors.h"

namespace processors {

namespace {

using Consumed = std::expected<std::size_t, Error>;

std::expected<std::string, Error> compactLines(const Context& ctx, std::string_view text) {
  CancelPoll poll(ctx);
  if (poll()) return cancelledRun();
  bool cancelled = false;
  std::string out;
  out.reserve(text.size() + 1);
  json::CompactSink sink(out);
  json::Scanner<json::CompactSink> scanner(sink);
  std::size_t committed = 0;          // out holds finished values up to here
  const char* pending = text.data();  // the first line not yet part of a finished value
  forEachLine(text, [&](std::string_view line) {
    if (poll()) {
      cancelled = true;
      return false;
    }
    scanner.feed(line);
    scanner.feed("\n");
    if (scanner.failed()) return false;  // the pending text can never become a value
    if (scanner.atEndOfValue()) {
      out += '\n';
      committed = out.size();
      pending = line.data() + line.size();
      scanner.reset();
    }
    return true;
  });
  if (cancelled) return cancelledRun();
  out.resize(committed);
  // What is left comes back line by line as it was read.
  std::string_view rest = text.substr(static_cast<std::size_t>(pending - text.data()));
  if (committed > 0) {
    // pending is at the end of a line: step over its line break.
    if (!rest.empty() && rest.front() == '\r') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
  forEachLine(rest, [&](std::string_view line) {
    out.append(line);
    out += '\n';
    return true;
  });
  return out;
}

std::unique_ptr<ChunkedRun> formatRun() {
  return makeRun([](const Context& ctx, std::string_view text, bool last, std::string& out) -> Consumed {
    const std::size_t n = completeLines(text, last);
    out.reserve(out.size() + n + n / 2);
    CancelPoll poll(ctx);
    std::optional<Error> failure;
    if (poll()) return cancelledRun();
    forEachLine(text.substr(0, n), [&](std::string_view line) {
      if (poll()) {
        failure = cancelledRun().error();
        return false;
      }
      if (auto ok = json::appendIndented(out, line); !ok) {
        failure = std::move(ok.error());
        return false;
      }
      out += '\n';
      return true;
    });
    if (failure) return std::unexpected(std::move(*failure));
    return n;
  });
}

}  // namespace

std::string compactJsonLines(std::string_view text) {
  // Without a cancellation flag that could be raised, it cannot fail.
  return *compactLines(Context{}, text);
}

std::expected<std::string, Error> formatJsonLines(std::string_view text) {
  return runWhole(*formatRun(), Context{}, text);
}

TextProcessor compactJson() {
  return {.key = "compact-json",
          .label = "JSON: Compact",
          .description = "Removes the white space between the parts of JSON values, one value per line.",
          .family = "JSON",
          .section = "json-compact",
          .kind = TextFilter(
              [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                auto out = compactLines(ctx, text);
                if (!out) return std::unexpected(std::move(out.error()));
                return TextFilterResponse{std::move(*out), false};
              })};
}

TextProcessor formatJson() {
  return chunkedFilter(
      {.key = "format-json",
       .label = "JSON: Format",
       .description = "Reads one JSON value per line and writes each indented by two spaces.",
       .family = "JSON",
       .section = "json-format"},
      formatRun);
}

}  // namespace processors
