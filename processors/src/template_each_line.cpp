#include "processors/template_each_line.h"

#include <memory>
#include <string>

#include "processors/lines.h"
#include "template/template.h"

namespace processors {

namespace {

std::expected<TextFilterResponse, Error> applyEachLine(const tmpl::Template& tmpl, const Context& ctx,
                                                       std::string_view text) {
  auto flag = ctx.cancellationFlag();
  tmpl::Runner runner(tmpl, tmpl::Limits{.cancel = flag.get()});
  TextFilterResponse response;
  std::string& out = response.Output;
  out.reserve(text.size() + text.size() / 4);
  bool first = true;
  for (std::string_view line : readLines(text)) {
    if (ctx.cancelled()) return fail("template: execution cancelled");
    if (!first) out.push_back('\n');
    first = false;
    // Each line's result is written straight after the previous one, so
    // whatever a template prints (line breaks too) lands unchanged.
    auto executed = runner.execute(line, out);
    if (!executed) return fail(std::move(executed.error().message));
  }
  return response;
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
  TextProcessor p;
  p.Label = "Lines: Go Template\u2026";
  p.Description = "Evaluates the input as a Go template and replaces each line with the result.";
  p.WithArg = std::make_shared<const FilterWithArg>(FilterWithArg{"Template", prepare});
  return p;
}

}  // namespace processors
