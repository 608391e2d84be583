// "keep-lines-matching", "remove-lines-matching" and "replace-lines": the
// prompted per-line processors that keep each line's own break ("\n" or
// "\r\n"). They run piece by piece (chunked.h): each step takes the
// complete lines of its piece.
//
// Keeping and removing drop whole lines. A kept line keeps its break,
// except that a text without a final line break gives a result without
// one: "a\nb" without "b" is "a". The break of a kept line is therefore
// written only when the next kept line comes, or at the end when the text
// ended in a break.

#include <functional>

#include "chunked_runs.h"
#include "processors/processors.h"
#include "sed_replace.h"
#include "tesk/modules/regex.h"

namespace processors {

namespace {

using Consumed = std::expected<std::size_t, Error>;

// Calls visit(content, lineBreak) for each line of text: the break is
// "\n", "\r\n", or empty for a last line without one. Stops early, with
// false, when the context is cancelled.
template <typename Visit>
bool forEachLineAndBreak(const Context& ctx, std::string_view text, Visit&& visit) {
  CancelPoll poll(ctx);
  while (!text.empty()) {
    if (poll()) return false;
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      visit(text, std::string_view());
      break;
    }
    const std::size_t end = nl > 0 && text[nl - 1] == '\r' ? nl - 1 : nl;
    visit(text.substr(0, end), text.substr(end, nl + 1 - end));
    text.remove_prefix(nl + 1);
  }
  return true;
}

std::unique_ptr<ChunkedRun> filterLines(std::shared_ptr<const RE2> re, bool keep) {
  return makeRun([re = std::move(re), keep, pending = std::string(), endedInBreak = false](
                     const Context& ctx, std::string_view text, bool last,
                     std::string& out) mutable -> Consumed {
    const std::size_t n = completeLines(text, last);
    const std::string_view lines = text.substr(0, n);
    if (!lines.empty()) endedInBreak = lines.back() == '\n';
    const bool done = forEachLineAndBreak(ctx, lines, [&](std::string_view line, std::string_view lineBreak) {
      if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), *re) != keep) return;
      out.append(pending);
      out.append(line);
      pending.assign(lineBreak);
    });
    if (!done) return cancelledRun();
    if (last && endedInBreak) out.append(pending);
    return n;
  });
}

std::unique_ptr<ChunkedRun> replaceInLines(std::shared_ptr<const SedReplace> sub) {
  return makeRun([sub = std::move(sub)](const Context& ctx, std::string_view text, bool last,
                                        std::string& out) -> Consumed {
    const std::size_t n = completeLines(text, last);
    out.reserve(out.size() + n + n / 8);
    const bool done =
        forEachLineAndBreak(ctx, text.substr(0, n), [&](std::string_view line, std::string_view br) {
          sub->apply(line, out);
          out.append(br);
        });
    if (!done) return cancelledRun();
    return n;
  });
}

// What an answer prepares: a maker of fresh runs, sharing what was
// compiled from the answer.
using NewRun = std::function<std::unique_ptr<ChunkedRun>()>;

// A prompted entry whose answer prepares runs; its filter is one whole run.
template <typename Prepare>
TextProcessor promptedLines(std::string key, std::string label, std::string section, std::string description,
                            std::string question, std::string hint, Prepare prepare) {
  return TextProcessor{
      .key = std::move(key),
      .label = std::move(label),
      .description = std::move(description),
      .family = "Lines",
      .section = std::move(section),
      .kind =
          FilterWithArg{
              .label = std::move(question),
              .onConfirm = [prepare](const Context&,
                                     const std::string& answer) -> std::expected<TextFilter, Error> {
                auto newRun = prepare(answer);  // refuses a bad answer at the prompt
                if (!newRun) return std::unexpected(std::move(newRun.error()));
                return TextFilter([newRun = std::move(*newRun)](
                                      const Context& ctx,
                                      std::string_view text) -> std::expected<TextFilterResponse, Error> {
                  auto out = runWhole(*newRun(), ctx, text);
                  if (!out) return std::unexpected(std::move(out.error()));
                  return TextFilterResponse{std::move(*out), false};
                });
              },
              .hint = std::move(hint)},
      .chunked = [prepare](const Context&,
                           const std::string& answer) -> std::expected<std::unique_ptr<ChunkedRun>, Error> {
        auto newRun = prepare(answer);
        if (!newRun) return std::unexpected(std::move(newRun.error()));
        return (*newRun)();
      },
  };
}

auto matchingLines(bool keep) {
  return [keep](const std::string& answer) -> std::expected<NewRun, Error> {
    auto re = tesk::modules::compileRegex(answer);
    if (!re) return fail(std::move(re.error()));
    return [re = std::move(*re), keep] { return filterLines(re, keep); };
  };
}

}  // namespace

TextProcessor keepLinesMatching() {
  return promptedLines("keep-lines-matching", "Lines: Keep Matching\u2026", "lines-keep-matching",
                       "Prompts for a regular expression, then keeps only the lines that contain a match.",
                       "Regular Expression", "Lines with a match stay, the others go; try: error|warn",
                       matchingLines(true));
}

TextProcessor removeLinesMatching() {
  return promptedLines("remove-lines-matching", "Lines: Remove Matching\u2026", "lines-remove-matching",
                       "Prompts for a regular expression, then removes the lines that contain a match.",
                       "Regular Expression", "Lines with a match go, the others stay; try: ^#",
                       matchingLines(false));
}

TextProcessor replaceLines() {
  return promptedLines(
      "replace-lines", "Lines: Replace\u2026", "lines-replace",
      "Prompts for a substitution s/PATTERN/REPLACEMENT/FLAGS and applies it to each line.", "Substitution",
      "sed's form: & or \\0 is the match, \\1-\\9 the groups; flags g (all), i (ignore case); try: "
      "s/(\\w+)@/\\1 at /g",
      [](const std::string& answer) -> std::expected<NewRun, Error> {
        auto sub = parseSedReplace(answer);
        if (!sub) return std::unexpected(std::move(sub.error()));
        return [sub = std::make_shared<const SedReplace>(std::move(*sub))] { return replaceInLines(sub); };
      });
}

}  // namespace processors
