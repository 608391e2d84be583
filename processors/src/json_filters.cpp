// "compact-json" and "format-json".
//
// compact-json accumulates lines until they hold one complete value, then
// writes that value compactly on one line. Re-scanning the pending text
// after every line would be quadratic, so one scanner runs over the lines
// as they come and the compacted bytes are written straight to the output;
// when the pending text turns out never to be a value, the output is cut
// back and the pending lines are copied as they were.

#include <string>

#include "json/format.h"
#include "json/scanner.h"
#include "processors/lines.h"
#include "processors/structured.h"

namespace processors {

std::string compactJsonLines(std::string_view text) {
  const std::vector<std::string_view> lines = readLines(text);
  std::string out;
  out.reserve(text.size() + 1);
  json::CompactSink sink(out);
  json::Scanner<json::CompactSink> scanner(sink);
  std::size_t committed = 0;     // out holds finished values up to here
  std::size_t firstPending = 0;  // the first line not yet part of a finished value
  bool broken = false;           // the pending text can never become a value
  for (std::size_t i = 0; i < lines.size() && !broken; ++i) {
    scanner.feed(lines[i]);
    scanner.feed("\n");
    if (scanner.failed()) {
      broken = true;
    } else if (scanner.atEndOfValue()) {
      out += '\n';
      committed = out.size();
      firstPending = i + 1;
      scanner.reset();
    }
  }
  out.resize(committed);
  for (std::size_t i = firstPending; i < lines.size(); ++i) {
    out.append(lines[i]);
    out += '\n';
  }
  return out;
}

std::expected<std::string, Error> formatJsonLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::string_view line : readLines(text)) {
    if (auto ok = json::appendIndented(out, line); !ok) return fail(ok.error().message);
    out += '\n';
  }
  return out;
}

TextProcessor compactJson() {
  return {.Label = "JSON: Compact",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            return TextFilterResponse{compactJsonLines(text), false};
          }};
}

TextProcessor formatJson() {
  return {.Label = "JSON: Format",
          .Filter = [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto out = formatJsonLines(text);
            if (!out) return std::unexpected(out.error());
            return TextFilterResponse{std::move(*out), false};
          }};
}

}  // namespace processors
