// "convert-json-to-yaml" and "convert-yaml-to-json". YAML to JSON goes
// through the generic value tree; JSON to YAML walks the checked JSON text
// directly (same result as through the tree, a fraction of the memory).
// Both need the whole document. Cancellation is checked before reading and
// between reading and writing; the readers and writers themselves run to
// the end of their pass.

#include "json/parse.h"
#include "json/write.h"
#include "processors/processors.h"
#include "yaml/from_json.h"
#include "yaml/read.h"
#include "yaml/write.h"

namespace processors {

TextProcessor convertJsonToYaml() {
  return {.key = "convert-json-to-yaml",
          .label = "Convert: JSON to YAML",
          .description = "Converts one JSON value to a YAML document.",
          .family = "Convert",
          .section = "convert-json-to-yaml",
          .kind = TextFilter(
              [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                if (ctx.cancelled()) return cancelledRun();
                auto yaml = yaml::fromJsonText(text);
                if (!yaml) return std::unexpected(std::move(yaml.error()));
                return TextFilterResponse{std::move(*yaml), false};
              })};
}

TextProcessor convertYamlToJson() {
  return {.key = "convert-yaml-to-json",
          .label = "Convert: YAML to JSON",
          .description = "Converts a YAML document to indented JSON.",
          .family = "Convert",
          .section = "convert-yaml-to-json",
          .kind = TextFilter(
              [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                if (ctx.cancelled()) return cancelledRun();
                auto value = yaml::read(text);
                if (!value) return std::unexpected(std::move(value.error()));
                if (ctx.cancelled()) return cancelledRun();
                auto out = json::writeIndented(std::move(*value));
                if (!out) return std::unexpected(std::move(out.error()));
                return TextFilterResponse{std::move(*out), false};
              })};
}

}  // namespace processors
