// "json-query": asks for a jq filter and replaces the text (one JSON value
// or several in a row) with the filter's results, each as `jq` writes it.
// The filter runs in a helper process that a cancelled run kills
// (jq/query.h), so Escape stops even a filter that never ends.

#include "jq/query.h"
#include "processors/processors.h"

namespace processors {

TextProcessor jsonQuery() {
  return {
      .key = "json-query",
      .label = "JSON: Query\u2026",
      .description = "Prompts for a jq filter and replaces the JSON with the filter's results.",
      .family = "JSON",
      .section = "json-query",
      .kind = FilterWithArg{
          .label = "jq Filter",
          .onConfirm = [](const Context&, const std::string& answer) -> std::expected<TextFilter, Error> {
            if (auto ok = jq::checkFilter(answer); !ok) return std::unexpected(std::move(ok.error()));
            return TextFilter([answer](const Context& ctx,
                                       std::string_view text) -> std::expected<TextFilterResponse, Error> {
              auto out = jq::runFilter(ctx, answer, text);
              if (!out) return std::unexpected(std::move(out.error()));
              // Each result ends in a line break; the last one only when the text did.
              if (!text.ends_with('\n') && out->ends_with('\n')) out->pop_back();
              return TextFilterResponse{std::move(*out), false};
            });
          },
          .hint = "jq's language: . is the input; try: .items[] | {name, id}"}};
}

}  // namespace processors
