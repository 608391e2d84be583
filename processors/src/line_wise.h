#pragma once

// The run of the processors that rewrite each line on its own and keep
// the text's shape: every line break stays as it was ("\n" or "\r\n", a
// final one included, a "\r" ending the text too), and a line is handed
// to the rewrite without it. A failing line fails the whole run, its
// number (from 1) in front of the message: "line 3: not a date: ...".
//
// Lines never straddle a step (completeLines), so the chunked form reads
// the same lines as the whole text, and the numbering carries over.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "chunked_runs.h"
#include "transforms/error.h"

namespace processors {

// rewrite(line, out) appends the line's new text to out, or returns a
// transforms::Error saying what is wrong with the line.
template <typename Rewrite>
std::unique_ptr<ChunkedRun> lineWiseRun(Rewrite rewrite) {
  return makeRun([rewrite = std::move(rewrite), lineNumber = std::uint64_t{0}](
                     const Context& ctx, std::string_view text, bool last,
                     std::string& out) mutable -> std::expected<std::size_t, Error> {
    const std::size_t n = completeLines(text, last);
    const std::string_view lines = text.substr(0, n);
    CancelPoll poll(ctx);
    std::size_t at = 0;
    while (at < lines.size()) {
      if (poll()) return cancelledRun();
      const std::size_t nl = lines.find('\n', at);
      const std::size_t end = nl == std::string_view::npos ? lines.size() : nl;
      std::string_view line = lines.substr(at, end - at);
      std::string_view lineBreak = nl == std::string_view::npos ? "" : "\n";
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
        lineBreak = nl == std::string_view::npos ? "\r" : "\r\n";
      }
      ++lineNumber;
      if (auto done = rewrite(line, out); !done)
        return fail(fmt::format("line {}: {}", lineNumber, done.error().message));
      out.append(lineBreak);
      at = nl == std::string_view::npos ? lines.size() : nl + 1;
    }
    return n;
  });
}

}  // namespace processors
