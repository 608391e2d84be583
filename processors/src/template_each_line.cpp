// "template-each-line": asks for a template, then rewrites every line of
// the span with the template's output for that line.
//
// The answer is parsed once, when the user confirms it; a parse error fails
// the prompt before any text is touched. The prepared filter executes the
// template once per line (each_line.h), the line being the template's dot.
// The first execution failure fails the whole filter with the engine's
// message.

#include <memory>
#include <string>

#include "each_line.h"
#include "processors/processors.h"
#include "template/template.h"

namespace processors {

namespace {

std::expected<TextFilterResponse, Error> applyEachLine(const tmpl::Template& tmpl, const Context& ctx,
                                                       std::string_view text) {
  auto flag = ctx.cancellationFlag();
  tmpl::Runner runner(tmpl, tmpl::Limits{.cancel = flag.get()});
  return rewriteEachLine(text, [&](std::string_view line, std::string& out) -> std::expected<void, Error> {
    if (ctx.cancelled()) return cancelledRun();
    // Each line's result is written straight after the previous one, so
    // whatever a template prints (line breaks too) lands unchanged.
    auto executed = runner.execute(line, out);
    if (!executed) {
      if (ctx.cancelled()) return cancelledRun();
      return fail(std::move(executed.error().message));
    }
    return {};
  });
}

std::expected<TextFilter, Error> prepare(const Context&, const std::string& answer) {
  auto parsed = tmpl::Template::parse("", answer);
  if (!parsed) return fail(std::move(parsed.error().message));
  auto tmpl = std::make_shared<const tmpl::Template>(std::move(*parsed));
  return TextFilter(
      [tmpl](const Context& ctx, std::string_view text) { return applyEachLine(*tmpl, ctx, text); });
}

}  // namespace

TextProcessor templateEachLine() {
  return {.key = "template-each-line",
          .label = "Lines: Go Template\u2026",
          .description = "Evaluates the input as a Go template and replaces each line with the result.",
          .family = "Lines",
          .section = "lines-go-template",
          .kind = FilterWithArg{.label = "Template",
                                .onConfirm = prepare,
                                .hint = "The line is {{.}}; try: <{{.}}> or {{len .}}",
                                .answerReference = "templates"}};
}

}  // namespace processors
