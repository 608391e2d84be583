#pragma once

// What the chunked processors share: the cuts they make, a run made of
// one step function, and the entry that offers both forms of a processor
// (see processors/chunked.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cancel_poll.h"
#include "processors/chunked.h"
#include "processors/lines.h"
#include "processors/processor.h"

namespace processors {

// The prefix a line-wise step consumes: up to and including the last line
// break, or everything on the last step. Every prefix but the last ends in
// "\n", so both line rules (lines.h) read the same lines from the prefixes
// as from the whole text.
inline std::size_t completeLines(std::string_view text, bool last) {
  if (last) return text.size();
  const std::size_t nl = text.rfind('\n');
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The prefix a step of a character-wise processor consumes: everything
// but a UTF-8 sequence that the next piece may complete. A cut before a
// byte that is not a continuation byte reads the same characters as the
// whole text: a sequence cut there is invalid either way, one byte at a time.
std::size_t completeCharacters(std::string_view text, bool last);

// Calls visit(block) on consecutive blocks of text of about kCancelBlock
// bytes, each cut between characters, and checks for cancellation before
// each block.
template <typename Visit>
std::expected<void, Error> forEachCharacterBlock(const Context& ctx, std::string_view text, Visit&& visit) {
  do {
    if (ctx.cancelled()) return cancelledRun();
    const std::size_t n =
        text.size() <= kCancelBlock ? text.size() : completeCharacters(text.substr(0, kCancelBlock), false);
    visit(text.substr(0, n));
    text.remove_prefix(n);
  } while (!text.empty());
  return {};
}

// A run whose step is step(ctx, text, last, out); state lives in the
// step's captures.
template <typename Step>
class StepRun final : public ChunkedRun {
 public:
  explicit StepRun(Step step) : step_(std::move(step)) {}
  std::expected<std::size_t, Error> step(const Context& ctx, std::string_view text, bool last,
                                         std::string& out) override {
    return step_(ctx, text, last, out);
  }

 private:
  Step step_;
};

template <typename Step>
std::unique_ptr<ChunkedRun> makeRun(Step step) {
  return std::make_unique<StepRun<Step>>(std::move(step));
}

// A run that reads lines by readLines and joins what it keeps of them with
// "\n", none after the last: keep(line) returns the part of the line kept
// (a view into the line, or into storage of keep's own that lives until
// the next call), or nothing to drop the line.
template <typename Keep>
std::unique_ptr<ChunkedRun> keptLinesRun(Keep keep) {
  return makeRun(
      [keep = std::move(keep), wrote = false](const Context& ctx, std::string_view text, bool last,
                                              std::string& out) mutable -> std::expected<std::size_t, Error> {
        const std::size_t n = completeLines(text, last);
        CancelPoll poll(ctx);
        if (poll()) return cancelledRun();
        bool cancelled = false;
        forEachLine(text.substr(0, n), [&](std::string_view line) {
          if (poll()) {
            cancelled = true;
            return false;
          }
          const std::optional<std::string_view> kept = keep(line);
          if (!kept) return true;
          if (wrote) out.push_back('\n');
          wrote = true;
          out.append(*kept);
          return true;
        });
        if (cancelled) return cancelledRun();
        return n;
      });
}

// The whole-text output of a fresh run: one last step over the text.
std::expected<std::string, Error> runWhole(ChunkedRun& run, const Context& ctx, std::string_view text);

// The entry completed as a filter with both forms; newRun() makes a fresh
// run. The entry brings what describes it (key, label, ...).
template <typename NewRun>
TextProcessor chunkedFilter(TextProcessor entry, NewRun newRun) {
  entry.kind = TextFilter(
      [newRun](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
        auto run = newRun();
        auto out = runWhole(*run, ctx, text);
        if (!out) return std::unexpected(std::move(out.error()));
        return TextFilterResponse{std::move(*out), false};
      });
  entry.chunked = [newRun](const Context&,
                           const std::string&) -> std::expected<std::unique_ptr<ChunkedRun>, Error> {
    return newRun();
  };
  return entry;
}

}  // namespace processors
