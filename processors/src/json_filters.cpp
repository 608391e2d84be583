// "compact-json" and "format-json".
//
// compact-json accumulates lines until they hold one complete value, then
// writes that value compactly on one line. Re-scanning the pending text
// after every line would be quadratic, so one scanner runs over the lines
// as they come and the compacted bytes are written straight to the output;
// when the pending text turns out never to be a value, the output is cut
// back and the pending lines are copied as they were.

#include <optional>
#include <string>

#include "json/format.h"
#include "json/scanner.h"
#include "processors/processors.h"

namespace processors {

namespace {

// Calls f on each line of text by the rule of readLines (a "\r" before the
// "\n" dropped, no empty last line), without building a list of them:
// these filters see texts of millions of short lines.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!f(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::string compactJsonLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  json::CompactSink sink(out);
  json::Scanner<json::CompactSink> scanner(sink);
  std::size_t committed = 0;          // out holds finished values up to here
  const char* pending = text.data();  // the first line not yet part of a finished value
  forEachLine(text, [&](std::string_view line) {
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

std::expected<std::string, Error> formatJsonLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::optional<Error> failure;
  forEachLine(text, [&](std::string_view line) {
    if (auto ok = json::appendIndented(out, line); !ok) {
      failure = std::move(ok.error());
      return false;
    }
    out += '\n';
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

TextProcessor compactJson() {
  return {.key = "compact-json",
          .label = "JSON: Compact",
          .kind = TextFilter(
              [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                return TextFilterResponse{compactJsonLines(text), false};
              })};
}

TextProcessor formatJson() {
  return {.key = "format-json",
          .label = "JSON: Format",
          .kind = TextFilter(
              [](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                auto out = formatJsonLines(text);
                if (!out) return std::unexpected(out.error());
                return TextFilterResponse{std::move(*out), false};
              })};
}

}  // namespace processors
