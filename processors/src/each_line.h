#pragma once

// The driver of the prompted per-line filters ("template-each-line",
// "tesk-each-line"): every line of the span (lines as readLines reads them:
// a "\r" before the "\n" dropped, no empty last line) is rewritten by the
// engine, and the results are joined with "\n". The first line that fails
// fails the whole filter; the engine checks for cancellation itself, as
// each engine words the failure its own way.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "processors/lines.h"
#include "processors/processor.h"

namespace processors {

// rewrite(line, out) appends the line's result to out and returns an
// std::expected<void, Error>.
template <typename Rewrite>
std::expected<TextFilterResponse, Error> rewriteEachLine(std::string_view text, Rewrite&& rewrite) {
  TextFilterResponse response;
  std::string& out = response.output;
  out.reserve(text.size() + text.size() / 4);
  bool first = true;
  for (std::string_view line : readLines(text)) {
    if (!first) out.push_back('\n');
    first = false;
    if (auto done = rewrite(line, out); !done) return std::unexpected(std::move(done.error()));
  }
  return response;
}

}  // namespace processors
