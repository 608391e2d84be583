// "keep-substring-matching": asks for a regular expression, then keeps the
// first match of every line and drops lines without a (non-empty) match.
//
// The expression is compiled once per answer (by the rules the Tesk re
// module shares, tesk/modules/regex.h) and shared by the spans of the
// request; the engine matches in time linear in the line, whatever the
// expression, so a hostile pattern cannot hang the filter.

#include <re2/re2.h>

#include <memory>

#include "chunked_runs.h"
#include "processors/processors.h"
#include "tesk/modules/regex.h"

namespace processors {

namespace {

std::unique_ptr<ChunkedRun> keepMatches(std::shared_ptr<const RE2> re) {
  return keptLinesRun([re = std::move(re)](std::string_view line) -> std::optional<std::string_view> {
    re2::StringPiece match;
    if (!re->Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED, &match, 1))
      return std::nullopt;
    if (match.empty()) return std::nullopt;
    return std::string_view(match.data(), match.size());
  });
}

std::expected<std::shared_ptr<const RE2>, Error> compile(const std::string& answer) {
  auto re = tesk::modules::compileRegex(answer);
  if (!re) return fail(std::move(re.error()));
  return std::move(*re);
}

}  // namespace

TextProcessor keepSubstringMatching() {
  return {
      .key = "keep-substring-matching",
      .label = "Lines: Keep Substring Matching\u2026",
      .description =
          "Prompts for a regular expression, then replaces each line with the first matching substring, "
          "removing non-matching lines.",
      .family = "Lines",
      .section = "lines-keep-substring-matching",
      .kind =
          FilterWithArg{
              .label = "Regular Expression",
              .onConfirm = [](const Context&, const std::string& answer) -> std::expected<TextFilter, Error> {
                auto re = compile(answer);
                if (!re) return std::unexpected(std::move(re.error()));
                return TextFilter(
                    [re = std::move(*re)](const Context& ctx,
                                          std::string_view text) -> std::expected<TextFilterResponse, Error> {
                      auto out = runWhole(*keepMatches(re), ctx, text);
                      if (!out) return std::unexpected(std::move(out.error()));
                      return TextFilterResponse{std::move(*out), false};
                    });
              },
              .hint = "Each line becomes its first match, or goes; try: [0-9]+"},
      .chunked = [](const Context&,
                    const std::string& answer) -> std::expected<std::unique_ptr<ChunkedRun>, Error> {
        auto re = compile(answer);
        if (!re) return std::unexpected(std::move(re.error()));
        return keepMatches(std::move(*re));
      }};
}

}  // namespace processors
